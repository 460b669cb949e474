#pragma once
// A desktop session of the test's own for notifications: a private D-Bus
// daemon (dbus-daemon, with no services it could start by itself, so that no
// real notification daemon answers) and a fake org.freedesktop.Notifications
// service on it that records every call, answers Notify with ids, and sends
// the service's signals when the test plays the user.
//
//   PrivateSessionBus bus;                       // ASSERT_TRUE(bus.isRunning()) << bus.error()
//   FakeNotificationService service(bus);        // registers the service
//   setNotificationBusOverride(bus.connect("notifier"));
//   ... ASSERT_EVENTUALLY(service.calls().size() == 1u);

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <string>
#include <vector>

namespace brindlow::testing {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool isRunning() const { return !address_.isEmpty(); }
  const QString& address() const { return address_; }
  // Why the daemon did not start.
  std::string error() const { return error_.toStdString(); }

  // A new connection to the bus under a name of the test's choosing; it is
  // closed with the bus.
  QDBusConnection connect(const QString& name);

 private:
  QTemporaryDir folder_;
  QProcess daemon_;
  QString address_;
  QString error_;
  QStringList connections_;
};

struct NotifyCall {
  QString appName;
  uint replacesId = 0;
  QString appIcon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  int expireTimeout = 0;
  uint answeredId = 0;
};

class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  explicit FakeNotificationService(PrivateSessionBus& bus);
  ~FakeNotificationService() override;

  bool isRegistered() const { return registered_; }
  const std::vector<NotifyCall>& calls() const { return calls_; }
  // The ids CloseNotification was called with.
  const std::vector<uint>& closed() const { return closed_; }
  // The method of every call, in order: "GetCapabilities", "Notify", ...
  const QStringList& history() const { return history_; }

  // What GetCapabilities answers; "body" and "body-markup" unless told.
  void setCapabilities(const QStringList& capabilities) { capabilities_ = capabilities; }
  // As the server when the user picks an action of notification `id`
  // ("default" for a click on the notification itself).
  void invokeAction(uint id, const QString& key);
  // As the server when the user dismisses notification `id` (reason 2).
  void dismiss(uint id);

 public slots:
  // As a real server: a new id for a new notification, the same id for one
  // that replaces an earlier one.
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int expire_timeout);
  QStringList GetCapabilities();
  // As a real server: the notification goes, with NotificationClosed (reason 3).
  void CloseNotification(uint id);

 private:
  QDBusConnection connection_;
  bool registered_ = false;
  uint nextId_ = 41;  // not 1, so that a test cannot pass on a made-up id
  std::vector<NotifyCall> calls_;
  std::vector<uint> closed_;
  QStringList history_;
  QStringList capabilities_{QStringLiteral("body"), QStringLiteral("body-markup")};

  void emitSignal(const QString& name, const QVariantList& arguments);
};

}  // namespace brindlow::testing
