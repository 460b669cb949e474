/*
 * Sends alert texts to the desktop notification service over D-Bus, one asynchronous call at a
 * time. notify and close only store a Request in waiting_. sendWaiting sends it when no call is in
 * flight, asking for the service's capabilities first. Each reply handler calls callDone, which
 * sends whatever arrived in the meantime. id_, open_, shownBody_ and shownCodes_ describe the
 * single notification the service shows; successful replies and the service's signals set them,
 * and onActionInvoked turns a signal into silenceRequested or activated.
 */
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

// A function-local static, so the override exists before any notifier does and lasts for the whole
// process.
std::optional<QDBusConnection>& busOverride() {
  static std::optional<QDBusConnection> bus;
  return bus;
}

QDBusConnection notificationBus() {
  if (busOverride()) return *busOverride();
  return QDBusConnection::sessionBus();
}

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kSilenceAction = QStringLiteral("silence");
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage methodCall(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

void setNotificationBusOverride(std::optional<QDBusConnection> bus) {
  busOverride() = std::move(bus);
}

std::optional<QDBusConnection> notificationBusOverride() { return busOverride(); }

// Example: "600000 <1.2" followed by CR LF becomes "600000 &lt;1.2". The single final line break
// is chopped before escaping.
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

// The newest request replaces the waiting one. While a call is in flight, a sounding notify
// followed by a silent one sends one notification with sound. A waiting close is dropped.
void DesktopNotifier::notify(const Text& alertText, const TextArray& codes, bool sound) {
  Request request{false, notificationBody(alertText), codes, sound};
  // A sound asked for by an alert that never went out is still owed.
  if (waiting_ && !waiting_->close) request.sound = request.sound || waiting_->sound;
  waiting_ = std::move(request);
  if (!inFlight_) sendWaiting();
}

// Otherwise the close replaces any waiting notify.
void DesktopNotifier::close() {
  if (!open_ && !inFlight_) return;  // nothing shows, and nothing is on its way
  waiting_ = Request{true, {}, {}, false};
  if (!inFlight_) sendWaiting();
}

// Without a connected bus the request is dropped. The first call on a service asks for its
// capabilities, and callDone then comes back here to send.
void DesktopNotifier::sendWaiting() {
  if (!waiting_) return;
  QDBusConnection bus = notificationBus();
  if (!bus.isConnected()) {
    waiting_.reset();
    qCDebug(lcDesktop) << "no session bus for notifications:" << bus.lastError().message();
    return;
  }
  listenTo(bus);
  if (!capabilities_) {
    queryCapabilities(bus);  // then the request goes out
    return;
  }
  Request request = std::move(*waiting_);
  waiting_.reset();
  if (request.close) {
    if (open_) sendClose(bus);
    return;
  }
  // A silent update that would change nothing, or revive a notification the
  // user dismissed, is not worth a call.
  if (!request.sound && (!open_ || request.body == shownBody_)) {
    // The codes still follow the newest alert, so a later silence action names them.
    if (open_) shownCodes_ = std::move(request.codes);
    return;
  }
  sendNotify(bus, std::move(request));
}

// Connects the two service signals once per bus name, so repeated sends add no duplicate
// connections.
void DesktopNotifier::listenTo(QDBusConnection& bus) {
  if (listeningOn_ == bus.name()) return;
  listeningOn_ = bus.name();
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(onActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(onNotificationClosed(uint, uint)));
}

// inFlight_ keeps later requests in waiting_. On an error the waiting request is dropped and
// capabilities_ stays empty, so the next request asks again.
void DesktopNotifier::queryCapabilities(QDBusConnection& bus) {
  inFlight_ = true;
  auto* watcher = new QDBusPendingCallWatcher(
      bus.asyncCall(methodCall(QStringLiteral("GetCapabilities"))), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<QStringList> reply = *finished;
            finished->deleteLater();
            if (reply.isError()) {
              // No service: nothing to show now; the next alert asks again.
              qCDebug(lcDesktop) << "no notification service:" << reply.error().name()
                                 << reply.error().message();
              waiting_.reset();
            } else {
              capabilities_ = reply.value();
            }
            callDone();
          });
}

// replaces_id is the open notification's id, so that notification is replaced in place; 0 asks for
// a new one. Actions go as pairs of key and label, and only when the service lists "actions". The
// body and codes become the shown state only when the reply succeeds.
void DesktopNotifier::sendNotify(QDBusConnection& bus, Request request) {
  const QString appId = QLatin1String(kApplicationId);
  QVariantMap hints{{QStringLiteral("desktop-entry"), appId}};
  if (request.sound) {
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  } else {
    hints.insert(QStringLiteral("suppress-sound"), true);
  }
  QStringList actions;
  if (capabilities_->contains(QStringLiteral("actions"))) {
    actions << kDefaultAction << QStringLiteral("Brindlow") << kSilenceAction
            << QString::fromUtf8("此次不再提示");
  }
  QDBusMessage call = methodCall(QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints,
  // expire_timeout (-1: the server's own).
  call << QStringLiteral("Brindlow") << (open_ ? id_ : 0u) << appId << QStringLiteral("Brindlow")
       << request.body << actions << hints << qint32{-1};

  inFlight_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, body = request.body,
           codes = std::move(request.codes)](QDBusPendingCallWatcher* finished) mutable {
            const QDBusPendingReply<uint> reply = *finished;
            finished->deleteLater();
            if (reply.isError()) {
              qCDebug(lcDesktop) << "notification not shown:" << reply.error().name()
                                 << reply.error().message();
              capabilities_.reset();  // the service may be gone, or another one came
            } else {
              id_ = reply.value();
              open_ = true;
              shownBody_ = body;
              shownCodes_ = std::move(codes);
            }
            callDone();
          });
}

// open_ clears before the reply comes, so a notify arriving meanwhile asks for a new notification,
// and a silent one is dropped.
void DesktopNotifier::sendClose(QDBusConnection& bus) {
  QDBusMessage call = methodCall(QStringLiteral("CloseNotification"));
  call << id_;
  open_ = false;
  inFlight_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<> reply = *finished;
            finished->deleteLater();
            if (reply.isError()) {
              qCDebug(lcDesktop) << "notification not closed:" << reply.error().name()
                                 << reply.error().message();
            }
            callDone();
          });
}

// Clears inFlight_ before sending what waited, since that send may set it again.
void DesktopNotifier::callDone() {
  inFlight_ = false;
  sendWaiting();
}

void DesktopNotifier::onActionInvoked(uint id, const QString& actionKey) {
  if (id == 0 || id != id_) return;  // another program's, or one we replaced
  // The codes are those of the notification last shown or silently updated.
  if (actionKey == kSilenceAction) {
    emit silenceRequested(shownCodes_);
  } else if (actionKey == kDefaultAction) {
    emit activated();
  }
}

// Any reason counts, so a later silent notify is skipped until a sounding one shows the
// notification again.
void DesktopNotifier::onNotificationClosed(uint id, uint /*reason*/) {
  if (id == id_) open_ = false;
}

}  // namespace brindlow
