// The chart grid window, its double-click and the enlarged chart window.
#include "chart_windows_fixture.h"

namespace brindlow {
namespace {

TEST_F(ChartWindows, ChartGridWindowHasItsLayoutAndClosesOnEsc) {
  bool ran = false;
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& w) {
    ran = true;
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("分时线窗口"));
    EXPECT_EQ(w.outerSize(), QSize(1231, 605));
    EXPECT_EQ(w.size(), QSize(1223, 574));
    EXPECT_EQ(w.时钟_刷新分时图.period(), 5000);
    EXPECT_EQ(w.时钟_刷新分时图.objectName(), QString::fromUtf8("时钟_刷新分时图"));
    const QPoint places[12] = {{8, 11},  {312, 8},   {616, 8},   {920, 8},
                               {8, 194}, {312, 194}, {616, 194}, {920, 194},
                               {8, 378}, {312, 378}, {616, 378}, {920, 378}};
    for (int k = 1; k <= 12; ++k) {
      auto* canvas = w.findChild<ChartCanvas*>(QString::fromUtf8(kChartNames[k - 1]));
      ASSERT_NE(canvas, nullptr) << k;
      EXPECT_EQ(canvas, w.chart(k));
      EXPECT_EQ(canvas->geometry(), QRect(places[k - 1], QSize(296, 181))) << k;
      EXPECT_EQ(canvas->pictureLayout(), PictureLayout::CentredFit);
      EXPECT_TRUE(canvasPicture(*canvas).empty());
    }
    EXPECT_EQ(w.chart(0), nullptr);
    EXPECT_EQ(w.chart(13), nullptr);

    struct ExpectedLabel {
      const char* name;
      const char* caption;
      QPoint at;
      bool visible;
    };
    const ExpectedLabel labels[] = {{"标签_昨收盘", "昨收盘:", {48, 418}, true},
                                    {"标签_今开盘", "今开盘:", {186, 418}, false},
                                    {"标签_最高价", "最高价:", {324, 418}, true},
                                    {"标签_最低价", "最低价:", {464, 418}, true}};
    for (const ExpectedLabel& l : labels) {
      auto* label = w.findChild<QLabel*>(QString::fromUtf8(l.name));
      ASSERT_NE(label, nullptr) << l.name;
      EXPECT_EQ(label->text(), QString::fromUtf8(l.caption));
      EXPECT_EQ(label->geometry(), QRect(l.at, QSize(128, 16)));
      EXPECT_EQ(label->isVisible(), l.visible) << l.name;
      EXPECT_EQ(label->font().pixelSize(), 16);
    }
    auto* name = w.findChild<QLineEdit*>(QString::fromUtf8("编辑框_股票名称"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("*"));
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_FALSE(name->isVisible());
    // Charts 9 and 10 cover the labels: what shows there is a white canvas.
    EXPECT_EQ(w.childAt(60, 424), w.chart(9));
    EXPECT_EQ(w.grab().toImage().pixel(60, 424), 0xFFFFFFFFu);

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());  // closed; destroyed once back in its loop
  });
  openChartGridWindow(grid_);
  EXPECT_TRUE(ran);
  EXPECT_EQ(openModalWindow(ChartGridWindow::kKind), nullptr);
}

TEST_F(ChartWindows, DoubleClickedChartOpensEnlargedWithACopyOfItsPicture) {
  for (int i = 1; i <= 6; ++i) addRow("60000" + std::to_string(i), "上海证券交易所");
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& grid) {
    // Before the first refresh: a blank enlarged chart.
    bool ranBlank = false;
    whenOpen<EnlargedChartWindow>(EnlargedChartWindow::kKind, [&](EnlargedChartWindow& w) {
      ranBlank = true;
      // Modal over the chart grid window, which refuses input meanwhile.
      EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
      EXPECT_EQ(QGuiApplication::modalWindow(), w.windowHandle());
      EXPECT_EQ(selectedChart, 5);
      EXPECT_EQ(w.windowTitle(), QString::fromUtf8("放大分时线"));
      EXPECT_EQ(w.outerSize(), QSize(565, 343));
      EXPECT_EQ(w.size(), QSize(557, 312));
      auto* canvas = w.findChild<ChartCanvas*>(QString::fromUtf8("画板_行情图1"));
      ASSERT_NE(canvas, nullptr);
      EXPECT_EQ(canvas, w.画板_行情图1);
      EXPECT_EQ(canvas->geometry(), QRect(8, 8, 545, 300));
      EXPECT_EQ(canvas->pictureLayout(), PictureLayout::Tiled);
      EXPECT_TRUE(canvasPicture(*canvas).empty());
      QTest::keyClick(&w, Qt::Key_Escape);
      EXPECT_FALSE(w.isVisible());
    });
    QTest::mouseDClick(grid.画板_行情图4, Qt::LeftButton, Qt::NoModifier, QPoint(100, 90));
    ASSERT_EVENTUALLY(ranBlank);
    EXPECT_EQ(openModalWindow(EnlargedChartWindow::kKind), nullptr);
    ASSERT_EQ(openModalWindow(ChartGridWindow::kKind), &grid);  // the grid stays open

    grid.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    const Bytes fifth = pictureFor(chartPath("sh600005"), 0);
    ASSERT_EQ(canvasPicture(*grid.画板_行情图4), fifth);
    bool ranCopy = false;
    whenOpen<EnlargedChartWindow>(EnlargedChartWindow::kKind, [&](EnlargedChartWindow& w) {
      ranCopy = true;
      EXPECT_EQ(canvasPicture(*w.画板_行情图1), fifth);
      // Shown tiled: the 545 x 300 picture at its own size from the corner.
      const QRgb colour = QImage::fromData(QByteArray(asString(fifth).c_str(),
                                                      static_cast<qsizetype>(fifth.size())))
                              .pixel(0, 0);
      EXPECT_EQ(w.画板_行情图1->drawing().pixel(0, 0), colour);
      EXPECT_EQ(w.画板_行情图1->drawing().pixel(542, 297), colour);
      // Refreshes of the grid go on behind it and do not reach the copy.
      setRound(1);
      grid.refreshCharts();
      ASSERT_TRUE(testing::waitForFetches());
      EXPECT_EQ(canvasPicture(*grid.画板_行情图4), pictureFor(chartPath("sh600005"), 1));
      EXPECT_EQ(canvasPicture(*w.画板_行情图1), fifth);
    });
    QTest::mouseDClick(grid.画板_行情图4, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EVENTUALLY(ranCopy);
  });
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, OtherChartsDoubleClickedSelectTheirOwnNumber) {
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& grid) {
    for (int k : {1, 2, 12}) {
      int seen = 0;
      whenOpen<EnlargedChartWindow>(EnlargedChartWindow::kKind,
                                    [&](EnlargedChartWindow&) { seen = selectedChart; });
      QTest::mouseDClick(grid.chart(k), Qt::LeftButton);
      ASSERT_EVENTUALLY(seen == k);
    }
  });
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, EnlargedChartOfANumberOutsideOneToTwelveIsBlank) {
  addRow("600001", "上海证券交易所");
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& grid) {
    grid.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    for (Integer number : {0, 13, -1}) {
      selectedChart = number;
      bool ran = false;
      whenOpen<EnlargedChartWindow>(EnlargedChartWindow::kKind, [&](EnlargedChartWindow& w) {
        ran = true;
        EXPECT_TRUE(canvasPicture(*w.画板_行情图1).empty()) << number;
      });
      showModal(EnlargedChartWindow::kKind,
                [&] { return std::make_unique<EnlargedChartWindow>(&grid); });
      EXPECT_TRUE(ran);
    }
  });
  openChartGridWindow(grid_);
}

TEST_F(ChartWindows, TimersKeepFiringBehindBothModalWindows) {
  addRow("600001", "上海证券交易所");
  // Stands for the main window's monitoring timer.
  Timer monitoring;
  monitoring.setPeriod(20);
  QSignalSpy monitoringTicks(&monitoring, &Timer::tick);
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& grid) {
    monitoringTicks.clear();
    ASSERT_EVENTUALLY(monitoringTicks.count() >= 3);

    bool enlarged = false;
    whenOpen<EnlargedChartWindow>(EnlargedChartWindow::kKind, [&](EnlargedChartWindow&) {
      // The chart refresh goes on too (at a shorter period than its 5 s).
      grid.时钟_刷新分时图.setPeriod(50);
      monitoringTicks.clear();
      server_.clearRequests();
      ASSERT_EVENTUALLY_WITHIN(10'000, server_.requestCount() >= 2);
      ASSERT_EVENTUALLY(monitoringTicks.count() >= 3);
      enlarged = true;
    });
    QTest::mouseDClick(grid.画板_行情图, Qt::LeftButton);
    ASSERT_EVENTUALLY_WITHIN(20'000, enlarged);
  });
  openChartGridWindow(grid_);
}

// Closing the chart grid window while the enlarged chart is open (the user's
// close request, or one queued while a slow refresh held the window) destroys
// it and its canvases inside the enlarged window's modal loop. Nothing of them
// may be used when that loop returns (AddressSanitizer catches a use).
TEST_F(ChartWindows, ClosedWhileTheEnlargedChartIsOpenNothingOfItIsUsedAfterwards) {
  addRow("600001", "上海证券交易所");
  bool enlarged = false;
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& grid) {
    grid.refreshCharts();
    ASSERT_TRUE(testing::waitForFetches());
    QPointer<ChartGridWindow> charts(&grid);
    whenOpen<EnlargedChartWindow>(EnlargedChartWindow::kKind, [&](EnlargedChartWindow& w) {
      enlarged = true;
      EXPECT_FALSE(canvasPicture(*w.画板_行情图1).empty());
      charts->close();
      ASSERT_EVENTUALLY(charts.isNull());  // destroyed with its canvases
      w.close();
    });
    QTest::mouseDClick(grid.画板_行情图, Qt::LeftButton);
    ASSERT_EVENTUALLY(enlarged);
  });
  openChartGridWindow(grid_);
  EXPECT_TRUE(enlarged);
  EXPECT_EQ(openModalWindow(ChartGridWindow::kKind), nullptr);
  EXPECT_EQ(openModalWindow(EnlargedChartWindow::kKind), nullptr);
}

// A close request delivered after the double-click but before the enlarged
// chart opens wins: no enlarged chart over a window that is gone.
TEST_F(ChartWindows, ClosedRightAfterADoubleClickOpensNoEnlargedChart) {
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "closed");
    int opened = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (Window* w = openModalWindow(EnlargedChartWindow::kKind)) {
        ++opened;
        w->close();
      }
    });
    watch.start(5);
    whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& grid) {
      QTest::mouseDClick(grid.画板_行情图2, Qt::LeftButton);
      if (destroyed) {
        delete &grid;
      } else {
        grid.close();
      }
    });
    openChartGridWindow(grid_);
    QTest::qWait(50);
    EXPECT_EQ(opened, 0);
  }
}

// 按钮1's handler waits in the chart grid window's modal loop. The main
// window going meanwhile (closed by the program's end, say) takes the button
// and the watch list with it: the handler, the button's own click handling
// and later refreshes use nothing of them.
TEST_F(ChartWindows, MainWindowGoneWhileTheChartGridWindowIsOpen) {
  QPointer<MainWindow> main = createMainWindow();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  bool ran = false;
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& charts) {
    ran = true;
    delete main.data();
    charts.refreshCharts();  // no watch list left to read
    EXPECT_EQ(server_.requestCount(), 0u);
  });
  QTest::mouseClick(main->按钮1, Qt::LeftButton);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(main.isNull());
  EXPECT_EQ(openModalWindow(ChartGridWindow::kKind), nullptr);
}

}  // namespace
}  // namespace brindlow
