#pragma once
// Alerts outside the program: the desktop's notification service
// (org.freedesktop.Notifications on the session bus) shows the alert text, so
// that the user sees it while the main window is covered or minimised. The
// process has one notification at a time, replaced in place rather than
// stacked. Without a service, or without a session bus, nothing happens and
// nothing is shown.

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

  // Shows the alert text, which lists the shares `codes`: a new notification,
  // or the open one replaced. With `sound` the server plays the alert sound;
  // without, the notification is hinted silent, and nothing is sent when it
  // would show what already shows or bring back one that the user or the
  // server's time-out closed.
  void notify(const Text& alertText, const TextArray& codes, bool sound);
  // Closes the open notification, if any.
  void close();

  // The calls go out without waiting for the service; their answers arrive
  // through the event loop. While one is under way the newest request waits
  // for it (a sound asked for by a request it replaced is kept). True while a
  // call is under way or a request waits.
  bool busy() const { return inFlight_ || waiting_.has_value(); }

 signals:
  // The user chose "此次不再提示" on the notification listing these shares.
  void silenceRequested(const brindlow::TextArray& codes);
  // The user clicked the notification itself.
  void activated();

 private slots:
  // The service's signals, connected by name as D-Bus needs.
  void onActionInvoked(uint id, const QString& actionKey);
  void onNotificationClosed(uint id, uint reason);

 private:  // NOLINT(readability-redundant-access-specifiers): ends moc's slots section
  struct Request {
    bool close = false;
    QString body;
    TextArray codes;
    bool sound = false;
  };

  void sendWaiting();
  void listenTo(QDBusConnection& bus);
  void queryCapabilities(QDBusConnection& bus);
  void sendNotify(QDBusConnection& bus, Request request);
  void sendClose(QDBusConnection& bus);
  void callDone();

  std::optional<QStringList> capabilities_;  // the service's, once it answered
  QString listeningOn_;                      // the bus whose signals reach us
  uint id_ = 0;                              // of the process's notification
  bool open_ = false;                        // it shows, as far as we know
  QString shownBody_;
  TextArray shownCodes_;
  bool inFlight_ = false;
  std::optional<Request> waiting_;
};

// Test seam: notifications go to `bus` instead of the session bus (a
// disconnected one sends nothing); nullopt restores the session bus.
void setNotificationBusOverride(std::optional<QDBusConnection> bus);
std::optional<QDBusConnection> notificationBusOverride();

}  // namespace brindlow
