#pragma once
// Every seam of the program pinned for one test, and each restored when the
// guard goes: the clock, the market's clock, the message boxes, the service endpoints, the HTTP
// limits, the mouse position, the current folder, the bus that desktop
// notifications go to and whether there is a system tray. A fixture holds one as a
// member, so that no test leaves a seam behind for the next.

#ifdef BRINDLOW_DBUS_NOTIFICATIONS
#include <QDBusConnection>
#endif
#include <QPoint>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "quotes/http.h"
#include "quotes/market_clock.h"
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

  // The market's clock (market_clock.h) reads `at`.
  void pinMarketClock(MarketInstant at);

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

#ifdef BRINDLOW_DBUS_NOTIFICATIONS
  // Desktop notifications go to `bus`. (GUI tests start with a disconnected
  // one, so that no test notifies the desktop of whoever runs it.)
  void useNotificationBus(const QDBusConnection& bus);
#endif

  // The program sees a system tray, or none.
  void pretendSystemTray(bool available);

 private:
  std::vector<ShownMessage> messages_;
  QString folder_;
#ifdef BRINDLOW_DBUS_NOTIFICATIONS
  std::optional<QDBusConnection> notificationBus_;
#endif
};

// Waits until the fetch engine has delivered every fetch in flight (their
// handlers have run); false when that takes longer than the timeout.
bool waitForFetches(int timeoutMs = 10000);

}  // namespace brindlow::testing
