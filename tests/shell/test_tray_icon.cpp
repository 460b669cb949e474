// The tray icon: there only where the desktop has a tray; a click brings the
// main window forward.
#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include "eventually.h"
#include "seam_guard.h"
#include "shell/main_window.h"
#include "shell/tray_alert.h"
#include "shell/tray_icon.h"
#include "shell/values/codepage.h"

namespace brindlow {
namespace {

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = new MainWindow;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  void TearDown() override { delete window.data(); }

  testing::SeamGuard seams;
  QPointer<MainWindow> window;
};

TEST_F(TrayIconTest, WithoutATrayThereIsNoIcon) {
  seams.pretendSystemTray(false);
  TrayIcon tray(*window);
  EXPECT_EQ(tray.icon(), nullptr);
  tray.setMonitoring(true);  // harmless
}

TEST_F(TrayIconTest, ShowsTheProgramsIconAndItsStateInTheTooltip) {
  seams.pretendSystemTray(true);
  TrayIcon tray(*window);
  ASSERT_NE(tray.icon(), nullptr);
  EXPECT_FALSE(tray.icon()->icon().isNull());
  EXPECT_EQ(tray.icon()->icon().cacheKey(), QApplication::windowIcon().cacheKey());
  const auto tooltip = [&] { return tray.icon()->toolTip().toStdString(); };
  EXPECT_EQ(tooltip(), "Brindlow\n未监控");
  tray.setMonitoring(true);
  EXPECT_EQ(tooltip(), "Brindlow\n监控中");
  tray.setMarketShut(true);
  EXPECT_EQ(tooltip(), "Brindlow\n监控中（休市）");
  tray.setMarketShut(false);
  EXPECT_EQ(tooltip(), "Brindlow\n监控中");
  tray.setMarketShut(true);
  tray.setMonitoring(false);
  EXPECT_EQ(tooltip(), "Brindlow\n未监控");
  tray.setMonitoring(true);  // a new start knows nothing of the market yet
  EXPECT_EQ(tooltip(), "Brindlow\n监控中");
}

TEST_F(TrayIconTest, StandingAlertsMarkTheIconRed) {
  seams.pretendSystemTray(true);
  TrayIcon tray(*window);
  ASSERT_NE(tray.icon(), nullptr);
  const qint64 plain = QApplication::windowIcon().cacheKey();
  tray.setAlerting(true);
  const QIcon marked = tray.icon()->icon();
  EXPECT_NE(marked.cacheKey(), plain);
  tray.setAlerting(true);  // no new icon for the same state
  EXPECT_EQ(tray.icon()->icon().cacheKey(), marked.cacheKey());
  tray.setAlerting(false);
  EXPECT_EQ(tray.icon()->icon().cacheKey(), plain);

  // The mark: red in the top right corner, the icon's own pixels elsewhere.
  for (const int size : {16, 22, 32, 64}) {
    SCOPED_TRACE(size);
    const QImage before = QApplication::windowIcon().pixmap(size, size).toImage();
    const QImage after = marked.pixmap(size, size).toImage();
    ASSERT_EQ(after.size(), QSize(size, size));
    const QColor corner = after.pixelColor(size - 1 - size / 5, size / 5);
    EXPECT_GT(corner.red(), 200);
    EXPECT_LT(corner.green(), 80);
    EXPECT_EQ(after.pixelColor(size / 4, size - 1 - size / 4),
              before.pixelColor(size / 4, size - 1 - size / 4));
  }

  // For the eye: the plain and the marked icon side by side, large and at
  // the tray's size.
  QImage sheet(64 * 2 + 16 * 2 + 40, 72, QImage::Format_ARGB32);
  sheet.fill(QColor(0x30, 0x30, 0x30));
  {
    QPainter painter(&sheet);
    painter.drawPixmap(4, 4, QApplication::windowIcon().pixmap(64, 64));
    painter.drawPixmap(72, 4, marked.pixmap(64, 64));
    painter.drawPixmap(144, 28, QApplication::windowIcon().pixmap(16, 16));
    painter.drawPixmap(168, 28, marked.pixmap(16, 16));
  }
  const QString path = QDir(QStringLiteral(BRINDLOW_SCREENSHOT_DIR))
                           .filePath(QStringLiteral("tray_icon_alerting.png"));
  ASSERT_TRUE(sheet.save(path)) << path.toStdString();
}

TEST_F(TrayIconTest, AClickRestoresAMinimisedWindowAndActivatesIt) {
  seams.pretendSystemTray(true);
  TrayIcon tray(*window);
  ASSERT_NE(tray.icon(), nullptr);
  window->showMinimized();
  ASSERT_EVENTUALLY(window->isMinimized());

  // The context menu's button, the middle button and a double-click are not
  // the click.
  emit tray.icon()->activated(QSystemTrayIcon::Context);
  emit tray.icon()->activated(QSystemTrayIcon::MiddleClick);
  emit tray.icon()->activated(QSystemTrayIcon::DoubleClick);
  QTest::qWait(20);
  EXPECT_TRUE(window->isMinimized());

  emit tray.icon()->activated(QSystemTrayIcon::Trigger);
  ASSERT_EVENTUALLY(!window->isMinimized());
  EXPECT_TRUE(window->isVisible());
  ASSERT_EVENTUALLY(QApplication::activeWindow() == window.data());
}

TEST_F(TrayIconTest, AModalWindowComesBackInFrontOfTheWindowItDisables) {
  seams.pretendSystemTray(true);
  TrayIcon tray(*window);
  ASSERT_NE(tray.icon(), nullptr);
  QWidget modal;  // as a chart window: application-modal, minimisable
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal));
  modal.showMinimized();
  window->showMinimized();
  ASSERT_EVENTUALLY(modal.isMinimized() && window->isMinimized());

  emit tray.icon()->activated(QSystemTrayIcon::Trigger);
  ASSERT_EVENTUALLY(!window->isMinimized());
  ASSERT_EVENTUALLY(!modal.isMinimized());
  ASSERT_EVENTUALLY(QApplication::activeWindow() == &modal);
}

// Where the desktop has no D-Bus the alert is the tray icon's message: the
// balloon's lines as plain text.
TEST_F(TrayIconTest, TheTrayMessageOfAnAlertIsItsLinesAsPlainText) {
  EXPECT_EQ(trayAlertText(gbk("600000\r\n浦发银行\r\n")), QString::fromUtf8("600000\n浦发银行"));
  EXPECT_EQ(trayAlertText(gbk("a < b & c")), QString::fromUtf8("a < b & c"));
  EXPECT_EQ(trayAlertText(gbk("one\rtwo")), QString::fromUtf8("one\ntwo"));
  seams.pretendSystemTray(false);
  TrayIcon none(*window);
  showTrayAlert(none, gbk("600000"));  // without a tray: nothing, and no failure
  seams.pretendSystemTray(true);
  TrayIcon tray(*window);
  ASSERT_NE(tray.icon(), nullptr);
  showTrayAlert(tray, gbk("600000\r\n浦发银行"));
}

}  // namespace
}  // namespace brindlow
