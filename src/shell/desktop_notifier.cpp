#include "shell/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "shell/application.h"
#include "shell/logging.h"
#include "shell/qt_text.h"

namespace brindlow {

namespace {

std::optional<QDBusConnection>& busOverride() {
  static std::optional<QDBusConnection> bus;
  return bus;
}

QDBusConnection notificationBus() {
  if (busOverride()) return *busOverride();
  return QDBusConnection::sessionBus();
}

}  // namespace

void setNotificationBusOverride(std::optional<QDBusConnection> bus) {
  busOverride() = std::move(bus);
}

std::optional<QDBusConnection> notificationBusOverride() { return busOverride(); }

QString notificationBody(const Text& alertText) {
  QString body = toQString(alertText);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (body.endsWith(QLatin1Char('\n'))) body.chop(1);
  // & first, so that the entities of the other two stay as they are.
  body.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  body.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  body.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return body;
}

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("desktopNotifier"));
}

void DesktopNotifier::notify(const Text& alertText) {
  waiting_ = notificationBody(alertText);
  if (!inFlight_) sendWaiting();
}

void DesktopNotifier::sendWaiting() {
  if (!waiting_) return;
  const QString body = *waiting_;
  waiting_.reset();

  QDBusConnection bus = notificationBus();
  if (!bus.isConnected()) {
    qCDebug(lcDesktop) << "no session bus for notifications:" << bus.lastError().message();
    return;
  }
  const QString appId = QLatin1String(kApplicationId);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  const QVariantMap hints{
      {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
      {QStringLiteral("desktop-entry"), appId},
  };
  // app_name, replaces_id, app_icon, summary, body, actions, hints,
  // expire_timeout (-1: the server's own).
  call << QStringLiteral("Brindlow") << lastId_ << appId << QStringLiteral("Brindlow") << body
       << QStringList() << hints << qint32{-1};

  inFlight_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<uint> reply = *finished;
            if (reply.isError()) {
              qCDebug(lcDesktop) << "notification not shown:" << reply.error().name()
                                 << reply.error().message();
            } else {
              lastId_ = reply.value();
            }
            finished->deleteLater();
            inFlight_ = false;
            sendWaiting();
          });
}

}  // namespace brindlow
