/*
 * Converts GBK Text to QString and back through UTF-8, and reads or sets the captions of labels
 * and buttons and the text of line edits through that conversion.
 */
#include "shell/qt_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/values/codepage.h"

namespace brindlow {

QString toQString(const Text& text) {
  const std::string utf8 = gbkToUtf8(text);
  // The length is passed explicitly, so an embedded NUL byte does not end the string.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text fromQString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // Characters GBK cannot hold come back from utf8ToGbk as "?".
  return utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

Text captionOf(const QLabel& label) { return fromQString(label.text()); }
Text captionOf(const QPushButton& button) { return fromQString(button.text()); }
Text textOf(const QLineEdit& box) { return fromQString(box.text()); }
void setCaption(QLabel& label, const Text& caption) { label.setText(toQString(caption)); }
void setCaption(QPushButton& button, const Text& caption) { button.setText(toQString(caption)); }
void setText(QLineEdit& box, const Text& text) { box.setText(toQString(text)); }

}  // namespace brindlow
