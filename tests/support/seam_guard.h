#pragma once
// Every seam of the program pinned for one test, and each restored when the
// guard goes: the clock, the message boxes, the service endpoints, the HTTP
// limits, the mouse position and the current folder. A fixture holds one as a
// member, so that no test leaves a seam behind for the next.

#include <QPoint>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "quotes/http.h"
#include "quotes/service_endpoints.h"
#include "shell/message_box.h"
#include "shell/values/datetime.h"

namespace brindlow::testing {

class SeamGuard {
 public:
  SeamGuard();
  ~SeamGuard();
  SeamGuard(const SeamGuard&) = delete;
  SeamGuard& operator=(const SeamGuard&) = delete;

  // currentTime() answers `at` (or whatever `clock` says).
  void pinClock(DateTime at);
  void setClock(Clock clock);

  // Message boxes are recorded in messages() instead of shown; or answered by
  // `handler`.
  void recordMessages();
  void answerMessages(MessageBoxHandler handler);
  std::vector<ShownMessage>& messages() { return messages_; }

  // Quote and chart services on 127.0.0.1:port, or given whole.
  void pointServicesAt(std::uint16_t port);
  void setEndpoints(const ServiceEndpoints& endpoints);

  void setHttpLimits(const HttpLimits& limits);

  // mousePosition() answers `at`.
  void pinMouse(QPoint at);

  // The current folder, until the guard goes.
  void enterFolder(const std::filesystem::path& folder);

 private:
  std::vector<ShownMessage> messages_;
  QString folder_;
};

// Waits until the fetch engine has delivered every fetch in flight (their
// handlers have run); false when that takes longer than the timeout.
bool waitForFetches(int timeoutMs = 10000);

}  // namespace brindlow::testing
