// Pasting into every editable text control of the main window when nothing
// was copied: Qt 6.4 crashed on clipboard data without any format, which is
// what a desktop with no owner of the clipboard or of the selection offers.
#include <gmock/gmock.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <vector>

#include "shell/activity_log.h"
#include "shell/main_window.h"
#include "shell/text_box.h"

namespace brindlow {
namespace {

// One editable control, whichever kind, as the user sees it.
struct Control {
  QWidget* widget;
  QString text() const {
    if (auto* log = qobject_cast<QPlainTextEdit*>(widget)) return log->toPlainText();
    return static_cast<QLineEdit*>(widget)->text();
  }
  void setTextSelected(const QString& text) const {
    widget->setFocus();
    if (auto* log = qobject_cast<QPlainTextEdit*>(widget)) {
      log->setPlainText(text);
      log->selectAll();
    } else {
      static_cast<QLineEdit*>(widget)->setText(text);
      static_cast<QLineEdit*>(widget)->selectAll();
    }
  }
};

enum class Route { CtrlV, ShiftInsert, MiddleButton };

void paste(QWidget* widget, Route route) {
  QWidget* target = widget;
  if (auto* log = qobject_cast<QPlainTextEdit*>(widget)) target = log->viewport();
  switch (route) {
    case Route::CtrlV:
      QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
      break;
    case Route::ShiftInsert:
      QTest::keyClick(widget, Qt::Key_Insert, Qt::ShiftModifier);
      break;
    case Route::MiddleButton:
      QTest::mouseClick(target, Qt::MiddleButton, {}, QPoint(5, 5));
      break;
  }
}

class Paste : public ::testing::Test {
 protected:
  void SetUp() override {
    window = new MainWindow;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    controls.push_back({window->编辑框_log});
    for (TextBox* box : window->findChildren<TextBox*>()) {
      if (box->isEnabled() && !box->isReadOnly()) controls.push_back({box});
    }
    ASSERT_GE(controls.size(), 4u);
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    delete window.data();
  }

  std::vector<Control> controls;
  QPointer<MainWindow> window;
};

TEST_F(Paste, NothingCopiedPastesNothingAnywhere) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // No owner (data without any format on X11), and data that carries no
  // format, in the clipboard and the selection alike. Selecting the text
  // first: on X11 that makes it the selection.
  const std::function<void(QClipboard::Mode)> empties[] = {
      [clipboard](QClipboard::Mode mode) { clipboard->clear(mode); },
      [clipboard](QClipboard::Mode mode) { clipboard->setMimeData(new QMimeData, mode); },
  };
  for (const auto& empty : empties) {
    for (const Control& control : controls) {
      for (Route route : {Route::CtrlV, Route::ShiftInsert, Route::MiddleButton}) {
        control.setTextSelected(QStringLiteral("601288"));
        empty(QClipboard::Clipboard);
        if (clipboard->supportsSelection()) empty(QClipboard::Selection);
        paste(control.widget, route);
        EXPECT_EQ(control.text(), QStringLiteral("601288"))
            << control.widget->objectName().toStdString() << " route " << static_cast<int>(route);
      }
    }
  }
  ASSERT_FALSE(window.isNull());
}

TEST_F(Paste, CopiedTextStillPastesEverywhere) {
  for (const Control& control : controls) {
    for (Route route : {Route::CtrlV, Route::ShiftInsert}) {
      auto* data = new QMimeData;
      data->setText(QStringLiteral("600036"));
      QGuiApplication::clipboard()->setMimeData(data);
      control.setTextSelected(QStringLiteral("601288"));
      paste(control.widget, route);
      EXPECT_EQ(control.text(), QStringLiteral("600036"))
          << control.widget->objectName().toStdString() << " route " << static_cast<int>(route);
    }
  }
}

}  // namespace
}  // namespace brindlow
