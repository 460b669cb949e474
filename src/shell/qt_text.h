#pragma once
// The one place where the system's GBK texts cross into Qt and back, and the
// text helpers of the controls built on it.

#include <QString>

#include "shell/values/text.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace brindlow {

QString toQString(const Text& text);
Text fromQString(const QString& text);

// The caption of a label or button and the text of a box as GBK text, and back.
Text captionOf(const QLabel& label);
Text captionOf(const QPushButton& button);
Text textOf(const QLineEdit& box);
void setCaption(QLabel& label, const Text& caption);
void setCaption(QPushButton& button, const Text& caption);
void setText(QLineEdit& box, const Text& text);

}  // namespace brindlow
