/*
 * Forwards each of the guard's setters to the program's global override functions and restores the
 * seams in the destructor. The constructor captures the values that have no default to return to:
 * the current folder and, with D-Bus notifications, the bus override in force. Every other seam is
 * reset to its empty or default value, whatever it held before the guard.
 */
#include "seam_guard.h"

#include <QDir>
#include <QTest>

#include "quotes/quote_fetch.h"
#ifdef BRINDLOW_DBUS_NOTIFICATIONS
#include "shell/desktop_notifier.h"
#endif
#include "shell/mouse.h"
#include "shell/tray_icon.h"

namespace brindlow::testing {

#ifdef BRINDLOW_DBUS_NOTIFICATIONS
SeamGuard::SeamGuard()
    : folder_(QDir::currentPath()), notificationBus_(notificationBusOverride()) {}
#else
SeamGuard::SeamGuard() : folder_(QDir::currentPath()) {}
#endif

SeamGuard::~SeamGuard() {
  setSystemTrayAvailableOverride(std::nullopt);
#ifdef BRINDLOW_DBUS_NOTIFICATIONS
  setNotificationBusOverride(notificationBus_);
#endif
  QDir::setCurrent(folder_);
  setMousePositionOverride(std::nullopt);
  resetHttpLimits();
  resetServiceEndpoints();
  resetQuoteSources();
  setMessageBoxHandler({});
  brindlow::setClock({});
  setMarketClock({});
}

void SeamGuard::pinClock(DateTime at) {
  brindlow::setClock([at] { return at; });
}

void SeamGuard::setClock(Clock clock) { brindlow::setClock(std::move(clock)); }

void SeamGuard::pinMarketClock(MarketInstant at) {
  setMarketClock([at] { return at; });
}

void SeamGuard::recordMessages() {
  // The handler holds this; the destructor clears it, so no recording outlives the guard.
  setMessageBoxHandler([this](const ShownMessage& shown) { messages_.push_back(shown); });
}

void SeamGuard::answerMessages(MessageBoxHandler handler) {
  setMessageBoxHandler(std::move(handler));
}

void SeamGuard::pointServicesAt(std::uint16_t port) {
  // Both endpoints get the same loopback port, so one test server answers quote and chart requests
  // alike.
  setEndpoints(ServiceEndpoints{HostPort{"127.0.0.1", port}, HostPort{"127.0.0.1", port}});
}

void SeamGuard::setEndpoints(const ServiceEndpoints& endpoints) { setServiceEndpoints(endpoints); }

void SeamGuard::setHttpLimits(const HttpLimits& limits) { setHttpLimitsForTesting(limits); }

void SeamGuard::pinMouse(QPoint at) { setMousePositionOverride(at); }

void SeamGuard::enterFolder(const std::filesystem::path& folder) {
  // The folder from before is put back by the destructor, from the value captured at construction.
  QDir::setCurrent(QString::fromStdString(folder.string()));
}

#ifdef BRINDLOW_DBUS_NOTIFICATIONS
void SeamGuard::useNotificationBus(const QDBusConnection& bus) { setNotificationBusOverride(bus); }
#endif

void SeamGuard::pretendSystemTray(bool available) { setSystemTrayAvailableOverride(available); }

bool waitForFetches(int timeoutMs) {
  // Events are processed while polling, so fetch handlers queued on the event loop get to run and
  // lower the in-flight count.
  return QTest::qWaitFor([] { return FetchEngine::instance().inFlight() == 0; }, timeoutMs);
}

}  // namespace brindlow::testing
