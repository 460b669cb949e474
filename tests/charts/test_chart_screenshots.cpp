// Pictures of both chart windows with the simulated market's charts, written
// to the screenshot folder for a person to look at.
#include <gmock/gmock.h>

#include <QDir>
#include <QTest>
#include <QTimer>

#include "charts/chart_grid_window.h"
#include "charts/enlarged_chart_window.h"
#include "eventually.h"
#include "modal_support.h"
#include "quotes/service_endpoints.h"
#include "seam_guard.h"
#include "shell/values/codepage.h"
#include "support_http_server.h"

namespace brindlow {
namespace {

// Writes the window's picture as PNG into the screenshot folder and fails the test if the write
// fails.
[[maybe_unused]] void save(QWidget& window, const char* file) {
  const QString path = QDir(QStringLiteral(BRINDLOW_SCREENSHOT_DIR)).filePath(file);
  EXPECT_TRUE(window.grab().save(path, "PNG")) << path.toStdString();
}

// The share of canvas pixels that are not white: a chart was drawn.
[[maybe_unused]] double inked(const ChartCanvas& canvas) {
  const QImage& d = canvas.drawing();
  int count = 0;
  for (int y = 0; y < d.height(); ++y) {
    for (int x = 0; x < d.width(); ++x) count += d.pixel(x, y) != 0xFFFFFFFFu;
  }
  // For example, 0.02 means one pixel in fifty is not white; an all-white drawing gives 0.
  return static_cast<double>(count) / (d.width() * d.height());
}

TEST(ChartScreenshots, BothWindowsWithTheSimulatedMarketsCharts) {
#ifndef BRINDLOW_MARKET_SIM
  GTEST_SKIP() << "market-sim is not built";
#else
  // The simulator is started with a fixed seed, date and time of day, and the services are pointed
  // at its port.
  testing::MarketSimProcess sim(BRINDLOW_MARKET_SIM,
                                {"--seed", "7", "--date", "2024-05-13", "--time", "14:35:00"});
  testing::SeamGuard seams;
  seams.pointServicesAt(sim.port());

  WatchListGrid grid;
  const char* shares[][2] = {
      {"601288", "上海证券交易所"}, {"600036", "上海证券交易所"}, {"000001", "深圳证券交易所"},
      {"600519", "上海证券交易所"}, {"000858", "深圳证券交易所"}, {"601318", "上海证券交易所"},
      {"002594", "深圳证券交易所"}, {"300750", "深圳证券交易所"}, {"600900", "上海证券交易所"},
      {"000333", "深圳证券交易所"}, {"601398", "上海证券交易所"}};  // eleven: chart 12 stays blank
  for (const auto& share : shares) {
    const Integer row = grid.appendRow(std::to_string(grid.rowCount() + 1), 0);
    grid.setCellText(row, 1, share[0]);
    grid.setCellText(row, 6, gbk(share[1]));
  }

  bool ran = false;
  // Queued so the checks run from the event loop that openChartGridWindow enters below.
  QTimer::singleShot(0, [&] {
    auto* charts = qobject_cast<ChartGridWindow*>(openModalWindow(ChartGridWindow::kKind));
    ASSERT_NE(charts, nullptr);
    charts->refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    for (int k = 1; k <= 11; ++k) EXPECT_GT(inked(*charts->chart(k)), 0.02) << k;
    EXPECT_EQ(inked(*charts->chart(12)), 0.0);
    save(*charts, "chart_grid_window.png");

    // Set up before the double-click on chart 5; the enlarged canvas must hold the same picture
    // bytes as chart 5.
    testing::whenOpen<EnlargedChartWindow>(
        EnlargedChartWindow::kKind, [&](EnlargedChartWindow& enlarged) {
          EXPECT_EQ(canvasPicture(*enlarged.画板_行情图1), canvasPicture(*charts->chart(5)));
          EXPECT_GT(inked(*enlarged.画板_行情图1), 0.02);
          save(enlarged, "enlarged_chart_window.png");
          ran = true;
        });
    QTest::mouseDClick(charts->chart(5), Qt::LeftButton);
    ASSERT_EVENTUALLY(ran);
    // Closing the grid lets openChartGridWindow return; ran then confirms the enlarged window's
    // checks ran.
    charts->close();
  });
  openChartGridWindow(grid);
  EXPECT_TRUE(ran);
#endif
}

}  // namespace
}  // namespace brindlow
