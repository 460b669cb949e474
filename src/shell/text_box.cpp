#include "shell/text_box.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QValidator>
#include <algorithm>

#include "shell/paste_guard.h"

namespace brindlow {

namespace {
// Height of a classic 3-D edge (SM_CYEDGE).
constexpr int kEdgeHeight = 2;

QString cssColour(Integer value) { return colourFromWindows(value).name(QColor::HexRgb); }

bool isNumericCharacter(QChar c) { return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

// The numeric filter's rule for one typed character: control characters (C0,
// DEL and C1) always pass, and of the others only digits, "-" and ".".
bool passesNumericFilter(QChar c) {
  const char16_t u = c.unicode();
  const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
  return control || isNumericCharacter(c);
}

// Characters as code points: a surrogate pair is one, and so is a lone half.
qsizetype characterCount(QStringView text) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i, ++count) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
  }
  return count;
}

// The position `count` characters before `from`, stepping over pairs whole;
// never before 0.
qsizetype charactersBack(QStringView text, qsizetype from, qsizetype count) {
  qsizetype at = from;
  for (; count > 0 && at > 0; --count) {
    --at;
    if (at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate()) --at;
  }
  return at;
}

// Ctrl or Ctrl+Shift alone make a key a shortcut whose text QLineEdit does
// not insert (Ctrl+V as a test tool sends it carries "v"); Ctrl+Alt is AltGr
// on Windows and types.
bool isShortcut(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  return modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
}
}  // namespace

QColor colourFromWindows(Integer value) {
  const auto v = static_cast<std::uint32_t>(value);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

// QLineEdit's own maximum length counts UTF-16 units and cuts inside a pair.
// This runs after every change, whatever made it: what was typed, pasted,
// dropped or committed ends at the cursor, so the characters beyond the limit
// are taken from just before it, as a classic edit control with a text limit
// cuts an insertion to fit.
class TextBox::Limit : public QValidator {
 public:
  explicit Limit(TextBox* box) : QValidator(box), box_(box) {}

  State validate(QString& input, int& pos) const override {
    const qsizetype limit = box_->characterLimit_;
    qsizetype excess = characterCount(input) - limit;
    if (limit <= 0 || excess <= 0) return Acceptable;
    const qsizetype cursor = std::clamp<qsizetype>(pos, 0, input.size());
    const qsizetype from = charactersBack(input, cursor, excess);
    excess -= characterCount(QStringView(input).mid(from, cursor - from));
    input.remove(from, cursor - from);
    pos = static_cast<int>(from);
    if (excess > 0) {
      // The cursor stood too near the start (an input method moved it): the rest from the end.
      input.truncate(charactersBack(input, input.size(), excess));
      pos = std::min(pos, static_cast<int>(input.size()));
    }
    // Nothing of the insertion fits: refused as a whole, so that QLineEdit
    // undoes it and keeps its undo history.
    return input == box_->lastText_ ? Invalid : Acceptable;
  }

 private:
  TextBox* box_;
};

TextBox::TextBox(Border border, Integer background, QWidget* parent)
    : QLineEdit(parent), border_(border), background_(background) {
  restyle();
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { lastText_ = text; });
}

void TextBox::setCharacterLimit(int characters) {
  characterLimit_ = characters;
  lastText_ = text();
  if (validator() == nullptr) setValidator(new Limit(this));
}

void TextBox::setTextColour(Integer colour) {
  if (colour == textColour_) return;
  textColour_ = colour;
  restyle();
}

void TextBox::restyle() {
  const QString frame = border_ == Border::SingleLine
                            ? QStringLiteral("border: 1px solid black;")
                            : QStringLiteral("border: 2px inset #a0a0a0;");
  // A disabled box is greyed, as the classic edit control is.
  setStyleSheet(QStringLiteral("QLineEdit { %1 background-color: %2; color: %3; padding: 0 1px; }"
                               "QLineEdit:disabled { background-color: #f0f0f0; color: #6d6d6d; }")
                    .arg(frame, cssColour(background_), cssColour(textColour_)));
}

void TextBox::place(int left, int top, int width, int height) {
  const int minimum = fontMetrics().height() + 2 * kEdgeHeight;
  setGeometry(left, top, width, std::max(height, minimum));
}

void TextBox::keyPressEvent(QKeyEvent* event) {
  // Qt would replace a selection with the empty text of a formatless
  // clipboard; the classic edit control leaves it as it is.
  if (event->matches(QKeySequence::Paste) && !canPasteFrom(QClipboard::Clipboard)) {
    event->accept();
    return;
  }
  if (numeric_) {
    // Control characters pass: Backspace ("\b"), Delete (U+007F on X11) and
    // the editing shortcuts keep working.
    const bool shortcut = isShortcut(*event);
    for (QChar c : event->text()) {
      if (passesNumericFilter(c)) continue;
      if (shortcut && c.category() != QChar::Other_Format) continue;
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TextBox::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button pastes the selection where the platform has one.
  if (event->button() == Qt::MiddleButton && !isReadOnly() &&
      QGuiApplication::clipboard()->supportsSelection() && !canPasteFrom(QClipboard::Selection)) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
  // Text an input method commits is typed text too: only digits, "-" and "."
  // of it go in (not full-width digits, nor control characters, which would
  // land in the box as they are). The composition shown meanwhile is not
  // part of the text.
  if (numeric_ && !event->commitString().isEmpty()) {
    QString kept;
    for (QChar c : event->commitString()) {
      if (isNumericCharacter(c)) kept += c;
    }
    if (kept != event->commitString()) {
      QInputMethodEvent filtered(event->preeditString(), event->attributes());
      filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
      QLineEdit::inputMethodEvent(&filtered);
      event->setAccepted(filtered.isAccepted());
      return;
    }
  }
  QLineEdit::inputMethodEvent(event);
}

}  // namespace brindlow
