// The desktop's notifications of the whole application against market-sim,
// whose records carry the time of its simulated day: one sound while the
// market trades, and nothing more once its simulated 15:00 has passed, from
// either quote source.
#include <gmock/gmock.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <memory>

#include "app/start_up.h"
#include "e2e_support.h"
#include "eventually.h"
#include "notification_service.h"
#include "quotes/market_clock.h"
#include "quotes/service_endpoints.h"
#include "seam_guard.h"
#include "shell/activity_log.h"
#include "shell/alert_balloon.h"
#include "shell/main_window.h"
#include "shell/values/codepage.h"
#include "support_http_server.h"
#include "support_temp_dir.h"

namespace brindlow {
namespace {

using testing::MarketSimProcess;

// 2026-12-11, a Friday, at hh:mm:ss in Beijing.
MarketInstant beijingOn11December(int hours, int minutes, int seconds) {
  const std::int64_t days = daysFromCivil(2026, 12, 11);
  return MarketInstant(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(days * 86400 + ((hours - 8) * 60 + minutes) * 60 + seconds)));
}

class EndToEndNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    seams.pinClock(makeDateTime(2026, 12, 11, 14, 58, 0));
    seams.recordMessages();
    seams.pretendSystemTray(true);
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
    ASSERT_TRUE(service.isRegistered());
    seams.useNotificationBus(bus.connect(QStringLiteral("program")));
  }

  void TearDown() override { delete window.data(); }

  // market-sim at a fixed time of 2026-12-11, and the market's clock of the
  // program a few seconds after it; with secondSource the first source
  // refuses, and the program falls back on the simulated second one.
  std::unique_ptr<MarketSimProcess> marketAt(const std::string& time, bool secondSource) {
    std::vector<std::string> arguments{"--seed", "5", "--date", "2026-12-11", "--time", time};
    if (secondSource) arguments.emplace_back("--first-source-403");
    auto market = std::make_unique<MarketSimProcess>(BRINDLOW_MARKET_SIM, arguments);
    const HostPort sim{"127.0.0.1", market->port()};
    seams.setEndpoints({sim, sim, ServiceUrl{"http", "127.0.0.1", market->port()}});
    const int hours = std::stoi(time.substr(0, 2));
    const int minutes = std::stoi(time.substr(3, 2));
    seams.pinMarketClock(beijingOn11December(hours, minutes, 2));
    return market;
  }

  std::size_t alertLines() const {
    const std::string log = gbkToUtf8(logText(*window->编辑框_log));
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("涨跌幅到达提醒范围", at)) != std::string::npos; ++at) {
      ++count;
    }
    return count;
  }

  std::string tooltip() const {
    auto* icon = window->findChild<QSystemTrayIcon*>();
    return icon != nullptr ? icon->toolTip().toStdString() : "no tray icon";
  }

  testing::TempDir folder;
  testing::SeamGuard seams;
  testing::PrivateSessionBus bus;
  testing::FakeNotificationService service{bus};
  QPointer<MainWindow> window;
};

TEST_F(EndToEndNotifications, OneSoundWhileTheMarketTradesAndNoneAfterItsClose) {
  // Two shares, each alerting at a tolerance of 100 %.
  ASSERT_TRUE(e2e::makeDatabase(
      folder.path() / "db.mdb",
      {{"600000", "浦发银行", "7.21", "7.21", "上海证券交易所", "2026年12月11日"},
       {"601288", "农业银行", "3.64", "3.64", "上海证券交易所", "2026年12月11日"}}));
  const std::unique_ptr<MarketSimProcess> market = marketAt("14:58:00", false);
  seams.enterFolder(folder.path());
  window = openMainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_EQ(window->超级列表框_总数据列表->rowCount(), 2);
  window->编辑框_监控涨跌幅->setText(QStringLiteral("100"));
  window->编辑框_监控间隔->setText(QStringLiteral("1"));
  QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);

  // Three passes at 14:58: one notification, with its sound.
  ASSERT_EVENTUALLY_WITHIN(10000, alertLines() >= 6u);
  ASSERT_EQ(service.calls().size(), 1u);
  EXPECT_EQ(service.calls()[0].body, QString::fromUtf8("600000\n浦发银行\n601288\n农业银行"));
  EXPECT_TRUE(service.calls()[0].hints.contains(QStringLiteral("sound-name")));
  EXPECT_EQ(tooltip(), "Brindlow\n监控中");

  // The simulated day goes past 15:00, its quotes now from the second source,
  // and the user starts monitoring afresh, which would sound on an open
  // market: the log and the balloon go on, the desktop hears nothing more.
  QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);
  const std::unique_ptr<MarketSimProcess> evening = marketAt("15:05:00", true);
  QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);
  const std::size_t before = alertLines();
  ASSERT_EVENTUALLY_WITHIN(10000, alertLines() >= before + 6u);
  EXPECT_THAT(evening->outputLines(), ::testing::Contains(::testing::HasSubstr("GET /q=")));
  EXPECT_EQ(service.calls().size(), 1u);
  EXPECT_TRUE(service.closed().empty());
  EXPECT_TRUE(window->气球提示框1->isVisible());
  EXPECT_EQ(tooltip(), "Brindlow\n监控中（休市）");
  EXPECT_TRUE(seams.messages().empty());
}

}  // namespace
}  // namespace brindlow
