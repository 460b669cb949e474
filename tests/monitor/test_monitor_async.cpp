// A monitoring pass on a slow network: one row at a time, and the window
// usable meanwhile - stop, reload, View and close act at once.
#include <QApplication>
#include <QTest>

#include "eventually.h"
#include "monitor_fixture.h"
#include "quotes/fetch_engine.h"

namespace brindlow {
namespace {

using namespace std::chrono_literals;

// Adds click and wait helpers over MonitorTest. Its QuoteServer can delay each target's answer, so
// a test can act on the window while a row's request is still open.
class SlowPassTest : public MonitorTest {
 protected:
  void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // The interval is typed in before the click because the switch reads the period from this box
  // when it starts; the box is disabled while monitoring runs.
  void startMonitoring(const char* interval) {
    setText(*window->编辑框_监控间隔, interval);
    click(window->按钮_开始监控);
  }
  // Polls the server for up to 10 s. ASSERT_TRUE inside a void helper only leaves the helper, so
  // the calling test goes on after a timeout.
  void waitForRequests(std::size_t count) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return quotes.requestCount() >= count; }, 10000));
  }
  // A count of 0 right after stop, reload or close shows that the open request was cancelled, not
  // just left to finish and be ignored.
  static int inFlight() { return FetchEngine::instance().inFlight(); }

  QuoteServer quotes;
};

// Each row answers after 150 ms, and the rows are asked in turn. So once two requests have been
// seen, row 0 holds its price and row 2 is still blank. At the end the balloon has two lines
// (code, name) for each of the three alerting rows, 6 in all.
TEST_F(SlowPassTest, RowsAreAskedOneAtATimeInGridOrderAndTheBalloonComesAtTheEnd) {
  for (const char* code : {"600000", "600001", "600002"}) {
    quotes.setPrice(std::string("/list=sh") + code, "3.48");
    quotes.setDelay(std::string("/list=sh") + code, 150ms);
    addRow({code, "股份", "3.5", "上海证券交易所"});
  }
  runMonitoringPass(*window);
  waitForRequests(2);
  EXPECT_FALSE(balloon().isVisible());  // not before the pass ends
  EXPECT_EQ(grid().cellText(0, 3), "3.48");
  EXPECT_EQ(grid().cellText(2, 3), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !monitoringPassRunning(*window); }, 10000));
  EXPECT_THAT(quotes.targets(),
              ::testing::ElementsAre("/list=sh600000", "/list=sh600001", "/list=sh600002"));
  // A peak of one open connection proves no row's request overlapped another's.
  EXPECT_EQ(quotes.server().mostConnectionsAtOnce(), 1);
  ASSERT_TRUE(balloon().isVisible());
  EXPECT_EQ(balloon().lines().size(), 6);
}

// 600001 has no price, so it is the rejected row. 600002 is priced only after it is added but is
// never asked for, because the pass ends at the rejection.
TEST_F(SlowPassTest, NothingIsAskedAfterARejectedRowAndItsBoxComesOnce) {
  quotes.setPrice("/list=sh600000", "3.48");
  quotes.setDelay("/list=sh600000", 100ms);
  addRow({"600000", "甲", "3.5", "上海证券交易所"});
  addRow({"600001", "乙", "3.5", "上海证券交易所"});  // rejected: no price
  addRow({"600002", "丙", "3.5", "上海证券交易所"});
  quotes.setPrice("/list=sh600002", "3.48");
  runPass();
  EXPECT_THAT(quotes.targets(), ::testing::ElementsAre("/list=sh600000", "/list=sh600001"));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(balloon().text(), gbk("600000\r\n甲\r\n\r\n获取600001信息失败！"));
}

// The 1.5 s delay keeps row 0's request open while the second click turns monitoring off.
TEST_F(SlowPassTest, StopDuringAPassAbandonsIt) {
  quotes.setPrice("/list=sh600000", "3.48");
  quotes.setDelay("/list=sh600000", 1500ms);
  addRow({"600000", "甲", "3.5", "上海证券交易所"});
  startMonitoring("0.2");
  waitForRequests(1);
  ASSERT_TRUE(monitoringPassRunning(*window));
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

  click(window->按钮_开始监控);
  EXPECT_EQ(gbkToUtf8(captionOf(*window->按钮_开始监控)), "开始监控");
  EXPECT_TRUE(window->编辑框_监控间隔->isEnabled());
  EXPECT_THAT(log(), ::testing::EndsWith(gbk("停止数据监控！") + "\r\n"));
  EXPECT_FALSE(monitoringPassRunning(*window));
  EXPECT_EQ(inFlight(), 0);  // the request in flight is cancelled
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // 2000 ms is more than the 1500 ms delay, so a request that had not been cancelled would have
  // filled the cell and counted a second time by now.
  QTest::qWait(2000);  // longer than the answer would have taken
  EXPECT_EQ(quotes.requestCount(), 1u);
  EXPECT_EQ(grid().cellText(0, 3), "");
  EXPECT_FALSE(balloon().isVisible());
  EXPECT_THAT(log(), ::testing::Not(::testing::HasSubstr(gbk("涨跌幅到达提醒范围"))));
}

TEST_F(SlowPassTest, AReloadAbandonsThePassAndTheNextStartsFresh) {
  quotes.setPrice("/list=sh600000", "3.48");
  quotes.setPrice("/list=sh600001", "3.48");
  quotes.setDelay("/list=sh600000", 1000ms);
  addRow({"600000", "甲", "3.5", "上海证券交易所"});
  addRow({"600001", "乙", "3.5", "上海证券交易所"});
  runMonitoringPass(*window);
  waitForRequests(1);
  // The reload leaves the grid empty, which also ends the pass that is running.
  click(window->按钮_添加);  // stores (nothing: no db.mdb here) and reloads the grid
  EXPECT_FALSE(monitoringPassRunning(*window));
  EXPECT_EQ(inFlight(), 0);
  EXPECT_EQ(grid().rowCount(), 0);

  // The targets show 600000 once, from the abandoned pass, and then 600001. The new pass starts at
  // the new grid's first row instead of going on from where the old one stopped.
  addRow({"600001", "乙", "3.5", "上海证券交易所"});
  runPass();
  EXPECT_THAT(quotes.targets(), ::testing::ElementsAre("/list=sh600000", "/list=sh600001"));
  EXPECT_EQ(grid().cellText(0, 3), "3.48");
  EXPECT_EQ(balloon().text(), gbk("600001\r\n乙\r\n"));
}

// 按钮2 looks up 601288 while the pass's 2 s request for 600000 is open. Both fetches are
// outstanding together.
TEST_F(SlowPassTest, ViewAnswersWhileThePassWaits) {
  quotes.setPrice("/list=sh600000", "3.48");
  quotes.setDelay("/list=sh600000", 2000ms);
  quotes.setPrice("/list=sh601288", "3.64");
  addRow({"600000", "甲", "3.5", "上海证券交易所"});
  runMonitoringPass(*window);
  waitForRequests(1);
  setText(*window->编辑框_股票代号, "601288");
  click(window->按钮2);
  ASSERT_EVENTUALLY(textOf(*window->编辑框_当前价) == "3.64");
  EXPECT_TRUE(monitoringPassRunning(*window));  // the pass still waits for its row
  ASSERT_TRUE(QTest::qWaitFor([&] { return !monitoringPassRunning(*window); }, 10000));
  EXPECT_EQ(grid().cellText(0, 3), "3.48");
}

// Ticks every 50 ms against a 300 ms answer make about six ticks due per pass. Four requests are
// awaited before the stop, and the bound allows one more started before the click lands.
TEST_F(SlowPassTest, TicksDuringAPassMergeIntoThePassAfterIt) {
  quotes.setPrice("/list=sh600000", "3.48");
  quotes.setDelay("/list=sh600000", 300ms);
  addRow({"600000", "甲", "3.5", "上海证券交易所"});
  startMonitoring("0.05");  // six ticks fall due during each pass
  waitForRequests(4);
  click(window->按钮_开始监控);
  // Back to back, never one inside another.
  EXPECT_EQ(quotes.server().mostConnectionsAtOnce(), 1);
  EXPECT_LE(quotes.requestCount(), 5u);
}

// The row has no price, so every pass shows the error box. The test then checks that the next
// pass, and its box, come only after a pause.
TEST_F(SlowPassTest, ARejectedQuoteLeavesTheUserTimeToStop) {
  addRow({"600000", "甲", "3.5", "上海证券交易所"});  // always rejected
  startMonitoring("0.01");
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 1; }, 10000));
  QTest::qWait(2500);
  EXPECT_EQ(messages.size(), 1u);  // no pass within three seconds of the box
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 5000));
  click(window->按钮_开始监控);
  EXPECT_EQ(gbkToUtf8(captionOf(*window->按钮_开始监控)), "开始监控");
}

// Escape in the log box closes and destroys the window. A count of 0 afterwards shows the close
// cancelled the open request.
TEST_F(SlowPassTest, ClosingTheWindowDuringAPassCancelsItsRequest) {
  quotes.setPrice("/list=sh600000", "3.48");
  quotes.setDelay("/list=sh600000", 2000ms);
  addRow({"600000", "甲", "3.5", "上海证券交易所"});
  runMonitoringPass(*window);
  waitForRequests(1);
  QTest::keyClick(window->编辑框_log, Qt::Key_Escape);
  ASSERT_EVENTUALLY(window.isNull());
  EXPECT_EQ(inFlight(), 0);
}

}  // namespace
}  // namespace brindlow
