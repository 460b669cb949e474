// The main window's events on the desktop: the alerts of a monitoring pass as
// desktop notifications with their actions, and the tray icon following the
// monitoring switch and the passes.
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

TEST_F(DesktopEventsTest, APassNotifiesTheDesktopOnceAndClosesWhenTheAlertsAreGone) {
  testing::PrivateSessionBus bus;
  ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
  testing::FakeNotificationService service(bus);
  ASSERT_TRUE(service.isRegistered());
  seams.useNotificationBus(bus.connect(QStringLiteral("program")));
  addAlertingRows();

  runPass();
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

  // The same shares again: the balloon and the log as ever, the desktop quiet.
  runPass();
  ASSERT_EVENTUALLY(!notifier().busy());
  QTest::qWait(50);
  EXPECT_EQ(service.calls().size(), 1u);
  EXPECT_TRUE(balloon().isVisible());

  // One share leaves its band: updated in place, silent.
  quotes.setPrice("/list=sz000001", "20.00");
  runPass();
  ASSERT_EVENTUALLY(service.calls().size() == 2u);
  EXPECT_EQ(service.calls()[1].body, QString::fromUtf8("600000\n浦发银行"));
  EXPECT_EQ(service.calls()[1].replacesId, first.answeredId);
  EXPECT_EQ(service.calls()[1].hints.value(QStringLiteral("suppress-sound")), QVariant(true));

  // No alerts: the balloon hides and the notification closes.
  quotes.setPrice("/list=sh600000", "9.00");
  runPass();
  ASSERT_EVENTUALLY(service.closed().size() == 1u);
  EXPECT_EQ(service.closed()[0], first.answeredId);
  EXPECT_FALSE(balloon().isVisible());
  EXPECT_EQ(service.calls().size(), 2u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(DesktopEventsTest, TheNotificationsActionsMarkItsSharesAndBringTheWindowBack) {
  testing::PrivateSessionBus bus;
  ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
  testing::FakeNotificationService service(bus);
  ASSERT_TRUE(service.isRegistered());
  service.setCapabilities({QStringLiteral("body"), QStringLiteral("actions")});
  seams.useNotificationBus(bus.connect(QStringLiteral("program")));
  addAlertingRows();
  addRow({"601288", "农业银行", "3.00", "上海证券交易所"});  // far from its price
  quotes.setPrice("/list=sh601288", "3.64");

  runPass();
  ASSERT_EVENTUALLY(service.calls().size() == 1u);
  ASSERT_EVENTUALLY(!notifier().busy());
  const uint id = service.calls()[0].answeredId;
  const QStringList actions = service.calls()[0].actions;
  ASSERT_TRUE(actions.contains(QString::fromUtf8("此次不再提示")));
  const QString silence = actions[actions.indexOf(QString::fromUtf8("此次不再提示")) - 1];

  const auto marks = [&] {
    std::vector<std::string> out;
    for (Integer r = 0; r < grid().rowCount(); ++r) {
      out.push_back(grid().cellText(r, 1) + "=" + gbkToUtf8(grid().cellText(r, 8)));
    }
    return out;
  };
  service.invokeAction(id, silence);
  ASSERT_EVENTUALLY(marks() == std::vector<std::string>({"600000=√", "000001=√", "601288="}));
  EXPECT_EQ(grid().selectedRow(), -1);  // no row had to be selected for it

  // The grid reloaded since: rows in another order, one share gone. The
  // marks follow the codes, and the share no longer listed is passed over.
  grid().clearRows();
  addRow({"601288", "农业银行", "3.00", "上海证券交易所"});
  addRow({"000001", "平安银行", "11.00", "深圳证券交易所"});
  service.invokeAction(id, silence);
  ASSERT_EVENTUALLY(marks() == std::vector<std::string>({"601288=", "000001=√"}));

  // The marked shares raise no alert: the notification closes.
  runPass();
  ASSERT_EVENTUALLY(service.closed().size() == 1u);

  // A click on the notification itself brings the main window forward.
  window->showMinimized();
  ASSERT_EVENTUALLY(window->isMinimized());
  service.invokeAction(id, QStringLiteral("default"));
  ASSERT_EVENTUALLY(!window->isMinimized());
  ASSERT_EVENTUALLY(QApplication::activeWindow() == window.data());
  EXPECT_TRUE(messages.empty());
}

TEST_F(DesktopEventsTest, WithoutANotificationServiceTheBalloonAloneShows) {
  testing::PrivateSessionBus bus;  // nothing answers for notifications on it
  ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
  seams.useNotificationBus(bus.connect(QStringLiteral("program-without-service")));
  addAlertingRows();

  runPass();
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
// Without D-Bus the alert goes to the desktop as the tray icon's message, the
// balloon's lines without markup; it sounds each time it shows, so it shows
// only when the alerts gain a share, on a live market.
TEST_F(TrayEventsTest, TheTrayMessageShowsWhenTheAlertsGainAShare) {
  QuoteServer quotes;
  addRow({"600000", "浦发银行", "7.25", "上海证券交易所"});
  addRow({"000001", "平安银行", "11.00", "深圳证券交易所"});
  quotes.setPrice("/list=sh600000", "7.21");
  quotes.setPrice("/list=sz000001", "20.00");
  ASSERT_NE(trayIcon(), nullptr);
  QStringList shown;
  QObject::connect(window->findChild<TrayIcon*>(), &TrayIcon::messageShown, window,
                   [&shown](const QString& text) { shown << text; });
  QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);

  runPass();
  EXPECT_EQ(shown, QStringList{QString::fromUtf8("600000\n浦发银行")});
  runPass();  // the same share: the balloon again, no message
  EXPECT_EQ(shown.size(), 1);
  EXPECT_TRUE(balloon().isVisible());

  quotes.setPrice("/list=sz000001", "11.05");
  runPass();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[1], QString::fromUtf8("600000\n浦发银行\n000001\n平安银行"));

  // The close's figures read in the evening: the balloon, no message.
  quotes.setPrice("/list=sh600000", "9.00");
  quotes.setStamp("2017-05-13", "15:00:03");
  seams.pinMarketClock(beijingInstant(2017, 5, 13, 19, 0));
  runPass();
  EXPECT_EQ(shown.size(), 2);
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

TEST_F(TrayEventsTest, TheTooltipAndTheMarkFollowThePasses) {
  ASSERT_NE(trayIcon(), nullptr);
  QuoteServer quotes;
  addRow({"600000", "浦发银行", "7.25", "上海证券交易所"});
  addRow({"000001", "平安银行", "11.00", "深圳证券交易所"});
  quotes.setPrice("/list=sh600000", "7.21");
  quotes.setPrice("/list=sz000001", "20.00");
  const qint64 plain = QApplication::windowIcon().cacheKey();
  const auto tooltip = [&] { return trayIcon()->toolTip().toStdString(); };
  const auto marked = [&] { return trayIcon()->icon().cacheKey() != plain; };

  QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);
  runPass();
  EXPECT_EQ(tooltip(), "Brindlow\n监控中");
  EXPECT_TRUE(marked());

  // The figures of the close, read in the evening: the market is shut.
  quotes.setStamp("2017-05-13", "15:00:03");
  seams.pinMarketClock(beijingInstant(2017, 5, 13, 19, 0));
  runPass();
  EXPECT_EQ(tooltip(), "Brindlow\n监控中（休市）");
  EXPECT_TRUE(marked());  // the balloon lists the share all the same

  quotes.setPrice("/list=sh600000", "9.00");
  runPass();
  EXPECT_FALSE(marked());

  // A pass that reads no quote at all (the first row rejected) leaves the
  // market as the last quotes said.
  quotes.setFault("/list=sh600000", testing::Reply::ok("var hq_str_sh600000=\"\";\n"));
  runPass();
  EXPECT_EQ(tooltip(), "Brindlow\n监控中（休市）");
  EXPECT_FALSE(marked());
  ASSERT_EQ(messages.size(), 1u);

  quotes.setFault("/list=sh600000",
                  testing::Reply::ok(quoteAnswer("/list=sh600000", gbk("浦发银行"), "7.21",
                                                 "2017-05-15", "09:31:00")));
  seams.pinMarketClock(beijingInstant(2017, 5, 15, 9, 31, 3));
  runPass();
  EXPECT_EQ(tooltip(), "Brindlow\n监控中");
  EXPECT_TRUE(marked());

  // Stopped: no state of the market, no standing alerts.
  QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);
  EXPECT_EQ(tooltip(), "Brindlow\n未监控");
  EXPECT_FALSE(marked());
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
