#pragma once
// Alerts outside the program: each alert the balloon shows also goes to the
// desktop's notification service (org.freedesktop.Notifications on the session
// bus), so that the user sees it while the main window is covered or
// minimised. Each notification replaces the previous one of the process
// rather than stacking. Without a service, or without a session bus, nothing
// happens and nothing is shown.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

#include "shell/values/text.h"

namespace brindlow {

// The body of the notification for an alert text: UTF-8, one line per CR LF
// (a final line break ends the last line, as in the balloon), and <, > and &
// escaped, since servers that read markup take the body as markup.
QString notificationBody(const Text& alertText);

class DesktopNotifier : public QObject {
  Q_OBJECT
 public:
  explicit DesktopNotifier(QObject* parent = nullptr);

  // Sends the alert without waiting for the service: the call is asynchronous
  // and its answer (the notification's id) arrives through the event loop.
  // While one call is under way a newer alert waits for it, and only the
  // newest waits.
  void notify(const Text& alertText);

  // True while a call is under way or an alert waits for one.
  bool busy() const { return inFlight_ || waiting_.has_value(); }

 private:
  void sendWaiting();

  uint lastId_ = 0;  // the id of this process's last notification; 0: none yet
  bool inFlight_ = false;
  std::optional<QString> waiting_;
};

// Test seam: notifications go to `bus` instead of the session bus (a
// disconnected one sends nothing); nullopt restores the session bus.
void setNotificationBusOverride(std::optional<QDBusConnection> bus);
std::optional<QDBusConnection> notificationBusOverride();

}  // namespace brindlow
