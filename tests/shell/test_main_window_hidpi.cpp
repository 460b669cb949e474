// The main window at twice the pixel density (this binary runs with
// QT_SCALE_FACTOR=2): the same layout in logical pixels, drawn with twice the
// device pixels, and every caption still fits.
#include <gmock/gmock.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "layout_fit.h"
#include "shell/main_window.h"
#include "shell/values/codepage.h"

namespace brindlow {
namespace {

TEST(HighDpi, TheMainWindowKeepsItsLayoutAtTwiceThePixels) {
  ASSERT_EQ(qgetenv("QT_SCALE_FACTOR"), "2");
  QPointer<MainWindow> window = new MainWindow;
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->devicePixelRatio(), 2);

  EXPECT_EQ(window->size(), QSize(888, 394));
  EXPECT_EQ(window->超级列表框_总数据列表->geometry(), QRect(0, 88, 552, 184));
  EXPECT_EQ(window->编辑框_log->geometry(), QRect(0, 274, 888, 120));
  EXPECT_EQ(window->按钮_开始监控->geometry(), QRect(32, 16, 80, 32));
  EXPECT_EQ(window->标签_上市所在地->geometry(), QRect(742, 42, 154, 24));
  EXPECT_EQ(window->编辑框_成交量->geometry(), QRect(808, 208, 80, 20));
  EXPECT_EQ(window->超级列表框_总数据列表->columnWidth(kColumnExchange), 90);
  EXPECT_EQ(QFontInfo(window->font()).pixelSize(), 12);  // logical pixels

  testing::addExchangeRows(*window->超级列表框_总数据列表, gbk("上海证券交易所"),
                           gbk("深圳证券交易所"));
  const QPixmap picture = window->grab();
  EXPECT_EQ(picture.size(), QSize(1776, 788));
  EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(888, 394));
  testing::expectEveryCaptionFits(*window);
  EXPECT_TRUE(picture.save(QStringLiteral(BRINDLOW_SCREENSHOT_DIR "/main_window_2x.png")));
  delete window.data();
}

}  // namespace
}  // namespace brindlow
