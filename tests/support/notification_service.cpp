/*
 * Runs a private dbus-daemon for one test and serves a fake notification object on it.
 * PrivateSessionBus writes a config into a temporary folder, starts the daemon and reads its
 * address from the first line the daemon prints. Its connect() opens named connections, which the
 * destructor closes before stopping the daemon. FakeNotificationService connects through a bus,
 * exports its slots at the standard path and takes the well-known name. It then records each
 * incoming call and sends NotificationClosed and ActionInvoked signals on that same connection.
 */
#include "notification_service.h"

#include <QDBusMessage>
#include <QFile>

namespace brindlow::testing {

namespace {

// A session bus that listens in its own folder, lets everyone talk to and own
// anything, and has no service folders: nothing installed on the machine
// (a real notification daemon) can be started on it.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  // Each early return leaves address_ empty, so isRunning() reports false.
  if (!folder_.isValid()) return;
  const QString config = folder_.filePath(QStringLiteral("bus.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return;
  // The folder path replaces %1 in the listen address, so the daemon's socket lives inside the
  // temporary folder.
  file.write(QString::fromUtf8(kBusConfig).arg(folder_.path()).toUtf8());
  file.close();

  daemon_.setProgram(QStringLiteral("dbus-daemon"));
  // --nofork keeps the daemon itself as the child that QProcess can terminate, and --print-address
  // writes the address on stdout.
  daemon_.setArguments({QStringLiteral("--config-file=") + config,
                        QStringLiteral("--print-address"), QStringLiteral("--nofork")});
  daemon_.start();
  if (!daemon_.waitForStarted(5000)) {
    error_ = daemon_.errorString();
    return;
  }
  // The daemon prints its address once it listens.
  while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
  }
  // If no full line arrived within the waits, readLine returns what partial text there is, or
  // nothing. An empty address is what marks the bus as not running.
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  // Its complaints (it cannot raise its file limit unprivileged) matter only
  // when it did not start.
  if (address_.isEmpty()) error_ = QString::fromUtf8(daemon_.readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus() {
  // Each name handed out by connect() is disconnected first. Then the daemon is asked to
  // terminate, and it is killed if it has not exited within 5 seconds.
  for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) {
      daemon_.kill();
      daemon_.waitForFinished(5000);
    }
  }
}

QDBusConnection PrivateSessionBus::connect(const QString& name) {
  // The name is recorded even when connecting fails, so the destructor disconnects it either way.
  connections_.append(name);
  return QDBusConnection::connectToBus(address_, name);
}

FakeNotificationService::FakeNotificationService(PrivateSessionBus& bus)
    : connection_(bus.connect(QStringLiteral("fake-notification-service"))) {
  // Connecting, exporting the slots and taking the well-known name are tried in order. && stops at
  // the first failure, and isRegistered() reports whether all three succeeded.
  registered_ = connection_.isConnected() &&
                connection_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                           QDBusConnection::ExportAllSlots) &&
                connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationService::~FakeNotificationService() {
  if (connection_.isConnected()) {
    connection_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  }
}

uint FakeNotificationService::Notify(const QString& app_name, uint replaces_id,
                                     const QString& app_icon, const QString& summary,
                                     const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int expire_timeout) {
  // A nonzero replaces_id is answered as itself and uses up no id. Otherwise ids count up from
  // nextId_: 41, then 42.
  const uint id = replaces_id != 0 ? replaces_id : nextId_++;
  history_.append(QStringLiteral("Notify"));
  calls_.push_back(
      {app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
  return id;
}

QStringList FakeNotificationService::GetCapabilities() {
  history_.append(QStringLiteral("GetCapabilities"));
  return capabilities_;
}

void FakeNotificationService::CloseNotification(uint id) {
  history_.append(QStringLiteral("CloseNotification"));
  closed_.push_back(id);
  // The call is recorded in history and closed() before the signal goes out with the id and reason
  // 3.
  emitSignal(QStringLiteral("NotificationClosed"), {id, 3u});
}

void FakeNotificationService::invokeAction(uint id, const QString& key) {
  emitSignal(QStringLiteral("ActionInvoked"), {id, key});
}

void FakeNotificationService::dismiss(uint id) {
  emitSignal(QStringLiteral("NotificationClosed"), {id, 2u});
}

// Signals go out with no destination from the standard path and interface, so any connection on
// the private bus that listens for them receives them.
void FakeNotificationService::emitSignal(const QString& name, const QVariantList& arguments) {
  QDBusMessage message =
      QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications"), name);
  message.setArguments(arguments);
  connection_.send(message);
}

}  // namespace brindlow::testing
