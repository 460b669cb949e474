/*
 * Tests Window, showModal and openModalWindow together, then the period rules of Timer and the
 * message box functions. showModal blocks in a nested event loop until the window is destroyed, so
 * each modal test first schedules its checks with later. Those checks run while the window is open
 * and end by closing it, which lets showModal return. The message box tests either install a
 * recording handler through setMessageBoxHandler or inspect the real box in the same way.
 */
#include <gmock/gmock.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "eventually.h"
#include "shell/message_box.h"
#include "shell/qt_text.h"
#include "shell/timer.h"
#include "shell/values/codepage.h"
#include "shell/window.h"

namespace brindlow {
namespace {

// Counts onCreated calls, so a test can see that creation ran once and before the window was
// shown.
class TestWindow : public Window {
 public:
  TestWindow() : Window(QStringLiteral("test"), {200, 131}) {
    button = new QPushButton(QStringLiteral("b"), this);
    button->setGeometry(10, 10, 80, 24);
  }
  void onCreated() override { ++created; }
  QPushButton* button;
  int created = 0;
};

// Runs `body` from inside the event loop once the current call is waiting.
void later(int ms, std::function<void()> body) { QTimer::singleShot(ms, qApp, std::move(body)); }

// The order of events is this. later schedules the check for 150 ms, then the outer showModal
// opens the window and blocks. The check runs inside that nested loop: it probes modality, calls
// showModal again and closes the window, and only then does the outer call return.
TEST(WindowModel, ShowModalWaitsUntilTheWindowIsDestroyedWhileTimersKeepFiring) {
  TestWindow owner;
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  Timer timer;
  timer.setPeriod(20);
  QSignalSpy ticks(&timer, &Timer::tick);
  QSignalSpy ownerClicks(owner.button, &QPushButton::clicked);

  QPointer<TestWindow> modal;
  int createdCalls = 0;
  bool returnedEarly = false;
  later(150, [&] {
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->created, 1);  // creation event before showing
    EXPECT_EQ(QApplication::activeModalWidget(), modal.data());
    // Input to the other window is refused (sent the way the window system
    // delivers it, so that modality applies)...
    QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, owner.button->geometry().center());
    // The click is sent through the owner's window handle, so a count of zero means modality
    // refused it, not that the click missed.
    EXPECT_EQ(ownerClicks.count(), 0);
    // ...and opening the same kind again only brings it forward.
    showModal("test", [&] {
      ++createdCalls;
      return std::make_unique<TestWindow>();
    });
    returnedEarly = true;
    modal->close();
  });
  showModal("test", [&] {
    ++createdCalls;
    auto window = std::make_unique<TestWindow>();
    modal = window.get();
    return window;
  });
  EXPECT_TRUE(returnedEarly);
  EXPECT_TRUE(modal.isNull());  // destroyed before the call returned
  EXPECT_EQ(createdCalls, 1);
  // With a 20 ms period over roughly 150 ms, at least four ticks shows that the nested loop
  // dispatched timer events.
  EXPECT_GE(ticks.count(), 4);  // the timer ran inside the nested loop
  // Once its window is destroyed, the name is no longer registered as open.
  EXPECT_EQ(openModalWindow("test"), nullptr);

  QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {},
                    owner.button->geometry().center());  // input works again
  EXPECT_EQ(ownerClicks.count(), 1);
}

TEST(WindowModel, EscClosesAModalWindow) {
  bool closed = false;
  later(50, [&] {
    // Finds the window that the blocked showModal call below opened under "esc".
    Window* w = openModalWindow("esc");
    ASSERT_NE(w, nullptr);
    QTest::keyClick(static_cast<TestWindow*>(w)->button, Qt::Key_Escape);
    // If Escape did not close the window, showModal below would never return and the test would
    // hang.
    closed = true;
  });
  showModal("esc", [] { return std::make_unique<TestWindow>(); });
  EXPECT_TRUE(closed);
}

TEST(TimerRules, PeriodChanges) {
  Timer timer;
  QSignalSpy ticks(&timer, &Timer::tick);
  EXPECT_EQ(timer.period(), 0);
  timer.setPeriod(-5);  // negative counts as 0
  EXPECT_EQ(timer.period(), 0);
  QTest::qWait(50);
  EXPECT_EQ(ticks.count(), 0);

  timer.setPeriod(60);
  QTest::qWait(40);
  // This comes 40 ms into the 60 ms countdown, so the first tick must arrive about 20 ms later
  // rather than a full 60 ms.
  timer.setPeriod(60);  // the same value does not restart the countdown
  ASSERT_EVENTUALLY_WITHIN(1000, ticks.count() == 1);
  QElapsedTimer clock;
  clock.start();
  timer.setPeriod(200);  // a new value restarts it: a whole new period
  ASSERT_EVENTUALLY_WITHIN(2000, ticks.count() == 2);
  // The bound is 190 rather than 200, which allows 10 ms of timer slack.
  EXPECT_GE(clock.elapsed(), 190);

  timer.setPeriod(0);
  const qsizetype before = ticks.count();
  // No tick arrives in 300 ms, so a period of 0 stops the timer.
  QTest::qWait(300);
  EXPECT_EQ(ticks.count(), before);
}

TEST(TimerRules, ShortPeriodsRunAtTheWindowsMinimum) {
  Timer timer;
  QSignalSpy ticks(&timer, &Timer::tick);
  timer.setPeriod(1);
  EXPECT_EQ(timer.period(), 1);
  QTest::qWait(100);
  // A 1 ms period would allow about 100 ticks in 100 ms. At most 11 means the ticks come roughly
  // 10 ms apart at best, and at least 3 shows they still run.
  EXPECT_LE(ticks.count(), 11);
  EXPECT_GE(ticks.count(), 3);
}

TEST(MessageBoxes, TheSeamRecordsWhatWouldBeShown) {
  std::vector<ShownMessage> shown;
  // The handler receives each message in place of a shown box, so nothing blocks.
  setMessageBoxHandler([&](const ShownMessage& m) { shown.push_back(m); });
  showMessage(gbk("只支持沪深A股"));
  showMessage(gbk("错误文本"), gbk("错误："), MessageIcon::Error);
  // An empty handler brings back real boxes for the tests that follow.
  setMessageBoxHandler({});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, gbk("信息："));  // default title
  EXPECT_EQ(shown[0].icon, MessageIcon::None);
  EXPECT_EQ(shown[1].title, gbk("错误："));
  EXPECT_EQ(shown[1].icon, MessageIcon::Error);
}

TEST(MessageBoxes, ARealBoxIsApplicationModalAndOwnerless) {
  bool seen = false;
  // Runs while showMessage below blocks in the box's own loop; clicking Ok ends that loop.
  later(100, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("错误："));
    EXPECT_EQ(box->text(), QString::fromUtf8("对不起"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    seen = true;
    box->button(QMessageBox::Ok)->click();
  });
  showMessage(gbk("对不起"), gbk("错误："), MessageIcon::Error);
  EXPECT_TRUE(seen);
}

// Qt's own texts are Chinese whatever the locale (the tests run in C.UTF-8).
TEST(MessageBoxes, TheOkButtonReadsQueDing) {
  QString buttonText;
  QImage picture;
  later(100, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    buttonText = ok->text();
    // The grab is taken before the click, while the box still exists, and is saved to the
    // screenshot folder for a person to look at.
    picture = box->grab().toImage();
    ok->click();
  });
  showMessage(gbk("只支持沪深A股"));
  EXPECT_EQ(buttonText, QString::fromUtf8("确定"));
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(QStringLiteral(BRINDLOW_SCREENSHOT_DIR "/message_box.png")));
}

}  // namespace
}  // namespace brindlow
