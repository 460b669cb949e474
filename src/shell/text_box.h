#pragma once
// A single-line text box of the classic kind: a border code, a background and
// a text colour given as Windows colour values (red in the low byte), an
// optional numeric filter on typed characters, and an optional limit on the
// number of characters. A paste of clipboard or selection data without any
// format does nothing (see paste_guard.h).

#include <QLineEdit>
#include <QString>

#include "shell/values/text.h"

namespace brindlow {

// Windows colour values (0x00BBGGRR).
inline constexpr Integer kBlack = 0;
inline constexpr Integer kRed = 255;
inline constexpr Integer kBlue = 16711680;
inline constexpr Integer kWhite = 0xFFFFFF;
inline constexpr Integer kGrey = 0xECECEC;  // RGB 236,236,236

QColor colourFromWindows(Integer value);

class TextBox : public QLineEdit {
  Q_OBJECT
 public:
  enum class Border { SingleLine, Sunken };

  TextBox(Border border, Integer background, QWidget* parent = nullptr);

  // Only digits, "-" and "." may be typed, on the keyboard or through an
  // input method; control keys and pasted or dropped text pass.
  void setNumericFilter(bool on) { numeric_ = on; }

  // At most `characters` characters, counted as code points, whatever the
  // input path: a typed character that does not fit is refused, and pasted,
  // dropped or committed text is cut to what fits, never inside a pair.
  void setCharacterLimit(int characters);
  int characterLimit() const { return characterLimit_; }

  Integer textColour() const { return textColour_; }
  void setTextColour(Integer colour);
  Integer backgroundColour() const { return background_; }

  // Places the box; a height below one line of its font plus the 3-D edges is
  // raised to that, as the classic edit control does.
  void place(int left, int top, int width, int height);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  class Limit;

  void restyle();

  Border border_;
  Integer background_;
  Integer textColour_ = kBlack;
  bool numeric_ = false;
  int characterLimit_ = 0;  // 0: no limit of our own
  QString lastText_;        // the text before the edit being checked
};

}  // namespace brindlow
