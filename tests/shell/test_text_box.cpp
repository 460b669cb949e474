// The main window's text boxes under the input a desktop gives them: keys
// with the texts X11 attaches to them, text committed by an input method,
// pasting by every route, and dropping.
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <memory>

#include "shell/main_window.h"
#include "shell/text_box.h"

// Failures show the text rather than its UTF-16 units.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace brindlow {
namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

const char* const kNumericBoxes[] = {"编辑框_监控间隔", "编辑框_监控涨跌幅", "编辑框_监控价格"};

// A key pressed and released as the window system delivers it: the key and
// the text its keysym carries (X11 gives Delete U+007F, Backspace "\b",
// Ctrl+A "\x01" ...), shortcut override first.
void key(QWidget* box, Qt::Key k, const QString& text, Qt::KeyboardModifiers modifiers = {}) {
  QTest::sendKeyEvent(QTest::Click, box, k, text, modifiers);
}

// Text committed by an input method, with what it leaves in composition.
void commit(QWidget* box, const QString& text, const QString& preedit = {}) {
  QInputMethodEvent event(preedit, {});
  event.setCommitString(text);
  QApplication::sendEvent(box, &event);
}

void compose(QWidget* box, const QString& preedit) {
  QInputMethodEvent event(preedit, {});
  QApplication::sendEvent(box, &event);
}

// Text dragged in from another program and dropped past the end of the text.
void drop(QLineEdit* box, const QString& text) {
  QMimeData mime;
  mime.setText(text);
  const QPoint at(box->width() - 3, box->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
  QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &event);
}

// The paste item of the box's context menu, as the user picks it.
void pasteFromContextMenu(QLineEdit* box) {
  std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
  QAction* paste = nullptr;
  for (QAction* action : menu->actions()) {
    // By its shortcut: the caption is the translation's ("粘贴(&P)").
    const QString shortcut = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    if (action->text().endsWith(QLatin1Char('\t') + shortcut)) paste = action;
  }
  ASSERT_NE(paste, nullptr);
  ASSERT_TRUE(paste->isEnabled());
  paste->trigger();
}

class TextBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    window = new MainWindow;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  void TearDown() override { delete window.data(); }

  TextBox* box(const char* name) {
    auto* found = window->findChild<TextBox*>(u8(name));
    EXPECT_NE(found, nullptr) << name;
    if (found != nullptr) found->setFocus();
    return found;
  }

  QPointer<MainWindow> window;
};

TEST_F(TextBoxes, DeleteBackspaceAndTheEditingShortcutsWorkInEveryBox) {
  for (const char* name : {"编辑框_监控间隔", "编辑框_监控涨跌幅", "编辑框_监控价格",
                           "编辑框_股票代号", "编辑框_股票名称"}) {
    SCOPED_TRACE(name);
    TextBox* b = box(name);
    ASSERT_NE(b, nullptr);
    b->clear();
    QTest::keyClicks(b, "123");
    key(b, Qt::Key_Home, {});
    key(b, Qt::Key_Delete, u8("\x7f"));
    EXPECT_EQ(b->text(), "23");
    key(b, Qt::Key_End, {});
    key(b, Qt::Key_Backspace, u8("\b"));
    EXPECT_EQ(b->text(), "2");
    QTest::keyClicks(b, "45");
    key(b, Qt::Key_A, u8("\x01"), Qt::ControlModifier);     // select all
    key(b, Qt::Key_Delete, u8("\x7f"), Qt::ShiftModifier);  // cut
    EXPECT_EQ(b->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "245");
    key(b, Qt::Key_Z, u8("\x1a"), Qt::ControlModifier);  // undo
    EXPECT_EQ(b->text(), "245");
    key(b, Qt::Key_Left, {});
    key(b, Qt::Key_Backspace, u8("\b"), Qt::ControlModifier);  // the word before the cursor
    EXPECT_EQ(b->text(), "5");
    // A C1 control character is a control character too: it passes and types nothing.
    key(b, Qt::Key_unknown, QString(QChar(0x85)));
    EXPECT_EQ(b->text(), "5");
  }
}

TEST_F(TextBoxes, NumericBoxesTakeOnlyTypedDigitsSignAndPointWhateverTheInputPath) {
  for (const char* name : kNumericBoxes) {
    SCOPED_TRACE(name);
    TextBox* b = box(name);
    ASSERT_NE(b, nullptr);
    b->clear();
    // AltGr is Ctrl+Alt on Windows: it types, and is filtered.
    key(b, Qt::Key_E, u8("€"), Qt::ControlModifier | Qt::AltModifier);
    key(b, Qt::Key_1, u8("１"));  // a full-width digit
    EXPECT_EQ(b->text(), "");

    // An input method's commit: digits, "-" and "." of it go in, nothing else,
    // not full-width digits nor control characters.
    commit(b, u8("abc"));
    commit(b, u8("１２"));
    commit(b, u8("农"));
    commit(b, u8("\x7f\t"));
    EXPECT_EQ(b->text(), "");
    commit(b, u8("-1.5"));
    EXPECT_EQ(b->text(), "-1.5");
    commit(b, u8("2a3"));
    EXPECT_EQ(b->text(), "-1.523");

    // The composition shows while it lasts and never becomes text by itself.
    compose(b, u8("nong"));
    EXPECT_EQ(b->text(), "-1.523");
    commit(b, u8("农"));
    EXPECT_EQ(b->text(), "-1.523");
    compose(b, u8("ye"));
    compose(b, {});
    EXPECT_EQ(b->text(), "-1.523");
  }
  // The other boxes take whatever the input method commits.
  TextBox* name = box("编辑框_股票名称");
  commit(name, u8("农业银行"));
  EXPECT_EQ(name->text(), u8("农业银行"));
}

TEST_F(TextBoxes, PastingAndDroppingStayUnfilteredInTheNumericBoxes) {
  for (const char* name : kNumericBoxes) {
    SCOPED_TRACE(name);
    TextBox* b = box(name);
    ASSERT_NE(b, nullptr);
    b->clear();
    QApplication::clipboard()->setText("a");
    key(b, Qt::Key_V, u8("\x16"), Qt::ControlModifier);
    key(b, Qt::Key_Insert, {}, Qt::ShiftModifier);
    EXPECT_EQ(b->text(), "aa");
    QApplication::clipboard()->setText("b");
    pasteFromContextMenu(b);
    EXPECT_EQ(b->text(), "aab");
    b->clear();
    drop(b, "c");
    EXPECT_EQ(b->text(), "c");
  }
}

// Text with an emoji: two UTF-16 units, one character.
const char* const kSmile = "\xF0\x9F\x98\x80";

enum class Path { Key, InputMethod, Paste, Drop };

struct LimitCase {
  const char* before;
  Path path;
  const char* input;
  const char* after;
};

TEST_F(TextBoxes, CodeBoxHoldsSixCharactersCountedAsCodePoints) {
  const std::string smile = kSmile;
  const std::string two = smile + smile;
  const std::string xTwo = "x" + two;
  const std::string twoNine = two + "9";
  const LimitCase cases[] = {
      // Five digits and an emoji make six characters, the emoji whole.
      {"60128", Path::Key, kSmile, "60128😀"},
      {"60128", Path::InputMethod, kSmile, "60128😀"},
      {"60128", Path::Paste, kSmile, "60128😀"},
      {"60128", Path::Drop, kSmile, "60128😀"},
      // Four digits and an emoji are five: a sixth still goes in, a seventh not.
      {"6012😀", Path::Key, "8", "6012😀8"},
      {"6012😀8", Path::Key, "9", "6012😀8"},
      {"6012😀8", Path::Key, kSmile, "6012😀8"},
      // What does not fit is cut from the insertion, never half a pair.
      {"60128", Path::InputMethod, two.c_str(), "60128😀"},
      {"60128", Path::Paste, two.c_str(), "60128😀"},
      {"6012", Path::Paste, xTwo.c_str(), "6012x😀"},
      {"6012", Path::Drop, twoNine.c_str(), "6012😀😀"},
      {"", Path::Paste, "123456789", "123456"},
      {"", Path::Drop, "1234567", "123456"},
      {"", Path::InputMethod, "一二三四五六七", "一二三四五六"},
      {"601288", Path::Paste, "1", "601288"},
      {"601288", Path::InputMethod, kSmile, "601288"},
  };
  TextBox* code = box("编辑框_股票代号");
  ASSERT_NE(code, nullptr);
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " + " + c.input);
    code->setText(u8(c.before));
    code->end(false);
    const QString input = u8(c.input);
    switch (c.path) {
      case Path::Key:
        key(code, Qt::Key_unknown, input);
        break;
      case Path::InputMethod:
        commit(code, input);
        break;
      case Path::Paste:
        QApplication::clipboard()->setText(input);
        key(code, Qt::Key_V, u8("\x16"), Qt::ControlModifier);
        break;
      case Path::Drop:
        drop(code, input);
        break;
    }
    EXPECT_EQ(code->text(), u8(c.after));
  }
}

TEST_F(TextBoxes, CodeBoxCutsAPasteIntoASelectionAndKeepsItsUndo) {
  TextBox* code = box("编辑框_股票代号");
  ASSERT_NE(code, nullptr);
  code->setText("601288");
  code->setSelection(2, 2);  // "12"
  QApplication::clipboard()->setText("abcdef");
  pasteFromContextMenu(code);
  EXPECT_EQ(code->text(), "60ab88");
  EXPECT_EQ(code->cursorPosition(), 4);

  // A refused key leaves the box's undo history as it was.
  code->setText("60128");
  code->end(false);
  QTest::keyClicks(code, "8");
  QTest::keyClicks(code, "9");
  EXPECT_EQ(code->text(), "601288");
  key(code, Qt::Key_Z, u8("\x1a"), Qt::ControlModifier);
  EXPECT_EQ(code->text(), "60128");
}

}  // namespace
}  // namespace brindlow
