// The main window's events on the desktop: the alerts of a monitoring pass as
// desktop notifications, and the tray icon following the monitoring switch.
#include <QApplication>
#include <QSystemTrayIcon>

#include "eventually.h"
#include "monitor_fixture.h"
#include "shell/tray_icon.h"
#ifdef BRINDLOW_DBUS_NOTIFICATIONS
#include "notification_service.h"
#include "shell/desktop_notifier.h"
#else
#include "shell/tray_alert.h"
#endif

namespace brindlow {
namespace {

#ifdef BRINDLOW_DBUS_NOTIFICATIONS
class DesktopEventsTest : public MonitorTest {
 protected:
  // Two watched shares near their prices, and a quote service that has them.
  void addAlertingRows() {
    addRow({"600000", "浦发银行", "7.25", "上海证券交易所"});
    addRow({"000001", "平安银行", "11.00", "深圳证券交易所"});
    quotes.setPrice("/list=sh600000", "7.21");
    quotes.setPrice("/list=sz000001", "11.05");
  }

  DesktopNotifier& notifier() { return *window->findChild<DesktopNotifier*>(); }

  QuoteServer quotes;
};

TEST_F(DesktopEventsTest, AnAlertingPassNotifiesTheDesktopAndTheNextReplacesIt) {
  testing::PrivateSessionBus bus;
  ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
  testing::FakeNotificationService service(bus);
  ASSERT_TRUE(service.isRegistered());
  seams.useNotificationBus(bus.connect(QStringLiteral("program")));
  addAlertingRows();

  runMonitoringPass(*window);
  ASSERT_EVENTUALLY(service.calls().size() == 1u);
  const testing::NotifyCall first = service.calls()[0];
  EXPECT_EQ(first.appName, "Brindlow");
  EXPECT_EQ(first.summary, "Brindlow");
  EXPECT_EQ(first.appIcon, "org.example.brindlow.Brindlow");
  EXPECT_EQ(first.body, QString::fromUtf8("600000\n浦发银行\n000001\n平安银行"));
  EXPECT_EQ(first.body, notificationBody(balloon().text()));
  EXPECT_EQ(first.replacesId, 0u);
  EXPECT_EQ(first.hints.value(QStringLiteral("sound-name")).toString(), "message-new-instant");
  EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(),
            "org.example.brindlow.Brindlow");
  ASSERT_EVENTUALLY(!notifier().busy());

  // A pass without alerts hides the balloon and tells the desktop nothing.
  quotes.setPrice("/list=sh600000", "9.00");
  quotes.setPrice("/list=sz000001", "20.00");
  runMonitoringPass(*window);
  ASSERT_EVENTUALLY(!balloon().isVisible());
  ASSERT_EVENTUALLY(quotes.requestCount() == 4u);
  QTest::qWait(50);
  EXPECT_EQ(service.calls().size(), 1u);

  // The next alert replaces the notification rather than stacking beside it.
  quotes.setPrice("/list=sh600000", "7.24");
  runMonitoringPass(*window);
  ASSERT_EVENTUALLY(service.calls().size() == 2u);
  EXPECT_EQ(service.calls()[1].body, QString::fromUtf8("600000\n浦发银行"));
  EXPECT_EQ(service.calls()[1].replacesId, first.answeredId);
  EXPECT_TRUE(messages.empty());
}

TEST_F(DesktopEventsTest, WithoutANotificationServiceTheBalloonAloneShows) {
  testing::PrivateSessionBus bus;  // nothing answers for notifications on it
  ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
  seams.useNotificationBus(bus.connect(QStringLiteral("program-without-service")));
  addAlertingRows();

  runMonitoringPass(*window);
  ASSERT_EVENTUALLY(balloon().isVisible());
  ASSERT_EVENTUALLY(!notifier().busy());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(balloon().lines(),
            QStringList({QString::fromUtf8("600000"), QString::fromUtf8("浦发银行"),
                         QString::fromUtf8("000001"), QString::fromUtf8("平安银行")}));
}

#endif

class TrayEventsTest : public MonitorTest {
 protected:
  void SetUp() override {
    seams.pretendSystemTray(true);
    MonitorTest::SetUp();
  }
  QSystemTrayIcon* trayIcon() { return window->findChild<QSystemTrayIcon*>(); }
};

#ifndef BRINDLOW_DBUS_NOTIFICATIONS
// Without D-Bus the alert goes to the desktop as the tray icon's message,
// the balloon's lines without markup.
TEST_F(TrayEventsTest, AnAlertingPassAlsoShowsTheTrayMessage) {
  QuoteServer quotes;
  addRow({"600000", "浦发银行", "7.25", "上海证券交易所"});
  quotes.setPrice("/list=sh600000", "7.21");
  ASSERT_NE(trayIcon(), nullptr);
  runMonitoringPass(*window);
  ASSERT_EVENTUALLY(balloon().isVisible());
  EXPECT_EQ(trayAlertText(balloon().text()), QString::fromUtf8("600000\n浦发银行"));
  EXPECT_TRUE(messages.empty());
}
#endif

TEST_F(TrayEventsTest, TheTooltipFollowsTheMonitoringSwitch) {
  ASSERT_NE(trayIcon(), nullptr);
  EXPECT_TRUE(trayIcon()->isVisible());
  EXPECT_EQ(trayIcon()->toolTip(), QString::fromUtf8("Brindlow\n未监控"));
  QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);
  EXPECT_EQ(trayIcon()->toolTip(), QString::fromUtf8("Brindlow\n监控中"));
  QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);
  EXPECT_EQ(trayIcon()->toolTip(), QString::fromUtf8("Brindlow\n未监控"));
}

TEST_F(TrayEventsTest, AClickOnTheIconBringsTheMainWindowBack) {
  ASSERT_NE(trayIcon(), nullptr);
  window->showMinimized();
  ASSERT_EVENTUALLY(window->isMinimized());
  emit trayIcon()->activated(QSystemTrayIcon::Trigger);
  ASSERT_EVENTUALLY(!window->isMinimized());
  ASSERT_EVENTUALLY(QApplication::activeWindow() == window.data());
}

TEST(TrayEvents, WithoutATrayTheMainWindowHasNoIcon) {
  testing::SeamGuard seams;
  seams.pretendSystemTray(false);
  QPointer<MainWindow> window = createMainWindow();
  EXPECT_EQ(window->findChild<QSystemTrayIcon*>(), nullptr);
  QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);  // nothing to follow it
  delete window.data();
}

}  // namespace
}  // namespace brindlow
