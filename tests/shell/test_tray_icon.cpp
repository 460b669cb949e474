// The tray icon: there only where the desktop has a tray; a click brings the
// main window forward.
#include <gmock/gmock.h>

#include <QApplication>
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
  EXPECT_EQ(tray.icon()->toolTip(), QString::fromUtf8("Brindlow\n未监控"));
  tray.setMonitoring(true);
  EXPECT_EQ(tray.icon()->toolTip(), QString::fromUtf8("Brindlow\n监控中"));
  tray.setMonitoring(false);
  EXPECT_EQ(tray.icon()->toolTip(), QString::fromUtf8("Brindlow\n未监控"));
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
