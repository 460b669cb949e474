// The chart refresh: every row fetched, up to four at once, the first twelve
// shown as their answers come, never two refreshes at once.
#include "chart_windows_fixture.h"

namespace brindlow {
namespace {

// With no rows, two refreshes send no request and leave all twelve canvases empty.
TEST_F(ChartWindows, AnEmptyListFetchesNothing) {
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    w.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    w.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    EXPECT_EQ(server_.requestCount(), 0u);
    for (int k = 1; k <= 12; ++k) EXPECT_TRUE(canvasPicture(*w.chart(k)).empty()) << k;
  });
  // The checks above are registered first because the window opens, and they run, inside this
  // call.
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, FifteenRowsAreAllFetchedAndTheFirstTwelveShown) {
  std::vector<std::string> expected;
  for (int i = 1; i <= 15; ++i) {
    // Codes 600001 to 600015, each fetched with the sh prefix.
    const std::string code = std::to_string(600000 + i);
    addRow(code, "上海证券交易所");
    expected.push_back(chartPath("sh" + code));
  }
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    // A second round with new pictures shows the canvases are replaced rather than left from the
    // first round.
    for (int round = 0; round < 2; ++round) {
      setRound(round);
      server_.clearRequests();
      w.refreshCharts();
      ASSERT_TRUE(testing::waitForFetches());
      // Up to four at once: they may reach the server in any order.
      EXPECT_THAT(targets(), ::testing::UnorderedElementsAreArray(expected)) << "round " << round;
      // Only rows 1 to 12 have a canvas; rows 13 to 15 are fetched but shown nowhere.
      for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(canvasPicture(*w.chart(k)), pictureFor(expected[k - 1], round)) << k;
      }
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the busy cursor is gone again
  });
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, AnExchangeOfNeitherNameKeepsThePrefixOfTheRowBefore) {
  // Traced: row 1 has no exchange and no earlier row, so no prefix; row 3 takes sz from row 2; row
  // 5's third exchange name and row 6's trailing space match neither name, so both take sh from
  // the row before.
  addRow("600001", "");  // first row: no prefix at all
  addRow("000001", "深圳证券交易所");
  addRow("000002", "");
  addRow("601288", "上海证券交易所");
  addRow("000003", "北京证券交易所");
  addRow("000004", "深圳证券交易所 ");  // not byte for byte
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    w.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    EXPECT_THAT(targets(), ::testing::UnorderedElementsAre(
                               "/newchart/min/n/600001.gif", "/newchart/min/n/sz000001.gif",
                               "/newchart/min/n/sz000002.gif", "/newchart/min/n/sh601288.gif",
                               "/newchart/min/n/sh000003.gif", "/newchart/min/n/sh000004.gif"));
  });
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, FailedFetchesBlankTheirChartAndChartsPastTheRowsKeepTheirs) {
  for (int i = 1; i <= 5; ++i) addRow("60000" + std::to_string(i), "上海证券交易所");
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    w.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    std::vector<Bytes> before;
    for (int k = 1; k <= 12; ++k) before.push_back(canvasPicture(*w.chart(k)));
    for (int k = 1; k <= 5; ++k) EXPECT_FALSE(before[k - 1].empty()) << k;

    // Two rows now, and the service answers with an error page.
    grid_.clearRows();
    addRow("600001", "上海证券交易所");
    addRow("600002", "上海证券交易所");
    setAnswering(false);
    w.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    EXPECT_TRUE(canvasPicture(*w.chart(1)).empty());
    EXPECT_TRUE(canvasPicture(*w.chart(2)).empty());
    // The canvas is 296 x 181; copying from (1, 1) at 294 x 179 drops a one-pixel edge, and the
    // centre of what remains must be white.
    const QImage blank = w.chart(1)->grab().toImage().copy(1, 1, 294, 179);
    EXPECT_EQ(blank.pixel(147, 90), 0xFFFFFFFFu);
    for (int k = 3; k <= 12; ++k) EXPECT_EQ(canvasPicture(*w.chart(k)), before[k - 1]) << k;

    // Nothing listens on the chart port: empty bytes, also shown as blank.
    setAnswering(true);
    // Refreshed with answers first, so charts 1 and 2 hold pictures again and the blanking below
    // starts from a filled canvas.
    w.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    // Only the chart port changes; the rest of the current endpoints stay as they are.
    ServiceEndpoints unreachable = serviceEndpoints();
    unreachable.chart.port = testing::closedLoopbackPort();
    seams_.setEndpoints(unreachable);
    w.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    EXPECT_TRUE(canvasPicture(*w.chart(1)).empty());
    EXPECT_EQ(canvasPicture(*w.chart(3)), before[2]);
  });
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, TheFirstRefreshComesFiveSecondsAfterOpening) {
  addRow("000001", "深圳证券交易所");
  // From before the window opens: the window may show some time after its
  // timer starts (under Wine, a fifth of a second).
  QElapsedTimer clock;
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    QTest::qWait(4'000);  // nothing may come within the first four seconds
    EXPECT_EQ(server_.requestCount(), 0u);
    ASSERT_EVENTUALLY_WITHIN(15'000, server_.requestCount() > 0);
    ASSERT_EQ(targets(), std::vector<std::string>{chartPath("sz000001")});
    // A 4,900 ms floor leaves a little slack below the 5,000 ms period.
    EXPECT_GE(clock.elapsed(), 4'900);
    // 画板_行情图 is chart 1's canvas, the first entry of kChartNames.
    ASSERT_EVENTUALLY(!canvasPicture(*w.画板_行情图).empty());
  });
  // Started just before opening, so the measured time covers at least the whole interval since the
  // window's timer started.
  clock.start();
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, AtMostFourAtOnceAndEachChartAsSoonAsItsAnswerIsIn) {
  for (int i = 1; i <= 12; ++i) addRow(std::to_string(600000 + i), "上海证券交易所");
  // Each answer waits 150 ms but sh600001's waits 1,500 ms, so chart 2 arrives while chart 1 is
  // still pending and holding one of the four slots.
  setDelay(std::chrono::milliseconds(150),
           {{chartPath("sh600001"), std::chrono::milliseconds(1500)}});
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    w.refreshCharts();
    // Chart 2 is in while chart 1 still waits for its answer.
    ASSERT_EVENTUALLY(!canvasPicture(*w.chart(2)).empty());
    EXPECT_TRUE(canvasPicture(*w.chart(1)).empty());
    EXPECT_TRUE(w.refreshing());
    ASSERT_TRUE(testing::waitForFetches());
    EXPECT_FALSE(w.refreshing());
    for (int k = 1; k <= 12; ++k) EXPECT_FALSE(canvasPicture(*w.chart(k)).empty()) << k;
    // Twelve fetches, four at a time, must reach exactly four open connections at the peak.
    EXPECT_EQ(server_.mostConnectionsAtOnce(), 4);
    // In row order: the first four asked are rows 1 to 4.
    std::vector<std::string> firstFour = targets();
    firstFour.resize(4);
    EXPECT_THAT(firstFour,
                ::testing::UnorderedElementsAre(chartPath("sh600001"), chartPath("sh600002"),
                                                chartPath("sh600003"), chartPath("sh600004")));
  });
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, ARefreshNeverOverlapsTheNext) {
  addRow("600001", "上海证券交易所");
  setDelay(std::chrono::milliseconds(200));
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    QSignalSpy ended(&w, &ChartGridWindow::refreshEnded);
    // 20 ms ticks against 200 ms answers: about ten ticks fall due during each refresh.
    w.时钟_刷新分时图.setPeriod(20);  // ten ticks fall due during each refresh
    ASSERT_EVENTUALLY_WITHIN(10000, ended.count() >= 3);
    w.时钟_刷新分时图.setPeriod(0);
    ASSERT_TRUE(testing::waitForFetches());
    // With one row, never more than one connection shows no refresh started while another ran;
    // requests may exceed finished refreshes by at most one.
    EXPECT_EQ(server_.mostConnectionsAtOnce(), 1);
    EXPECT_LE(server_.requestCount(), static_cast<std::size_t>(ended.count()) + 1);
  });
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, AnUnreachableChartServiceEndsTheRefreshAtOnce) {
  for (int i = 1; i <= 12; ++i) addRow(std::to_string(600000 + i), "上海证券交易所");
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    w.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    for (int k = 1; k <= 12; ++k) EXPECT_FALSE(canvasPicture(*w.chart(k)).empty()) << k;

    // After a filled first refresh, the chart port is swapped for a closed one; a single
    // refreshEnded must follow and all twelve canvases end empty.
    ServiceEndpoints unreachable = serviceEndpoints();
    unreachable.chart.port = testing::closedLoopbackPort();
    seams_.setEndpoints(unreachable);
    QSignalSpy ended(&w, &ChartGridWindow::refreshEnded);
    w.refreshCharts();
    ASSERT_EVENTUALLY(ended.count() == 1);
    for (int k = 1; k <= 12; ++k) EXPECT_TRUE(canvasPicture(*w.chart(k)).empty()) << k;
  });
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, ClosingTheWindowCancelsItsRefresh) {
  // Six rows with 2 s answers, so four fetches are in flight when the window closes.
  for (int i = 1; i <= 6; ++i) addRow(std::to_string(600000 + i), "上海证券交易所");
  setDelay(std::chrono::milliseconds(2000));
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    w.refreshCharts();
    ASSERT_EVENTUALLY(server_.requestCount() == 4u);
    w.close();
  });
  openChartGridWindow(grid_);
  // Checked after the window's loop has returned: closing left no fetch in flight.
  EXPECT_EQ(FetchEngine::instance().inFlight(), 0);
}

}  // namespace
}  // namespace brindlow
