/*
 * Draws a tooltip-coloured balloon whose pointer touches a screen point, and hides it at the next
 * user input anywhere in the program. showText stores the text and its lines, then layOut sizes
 * the body from the font, places the window on the anchor's screen and masks it to outline().
 * paintEvent fills and strokes that same outline and draws the lines. While the balloon shows it
 * is an application-wide event filter, and filtering_ pairs each install with one removal,
 * whichever of hideBalloon, hideEvent or the destructor runs.
 */
#include "shell/alert_balloon.h"

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>
#include <algorithm>

#include "shell/main_window.h"
#include "shell/mouse.h"
#include "shell/qt_text.h"

namespace brindlow {

namespace {

// Sizes in pixels: the text keeps the two margins from the body's edges, and the pointer strip
// adds kPointerHeight to the window's height.
constexpr int kMarginX = 8;
constexpr int kMarginY = 5;
constexpr int kPointerHeight = 14;
constexpr int kPointerWidth = 16;    // at the body's edge
constexpr int kPointerInset = 16;    // preferred distance of the tip from the body's left edge
constexpr int kCornerClearance = 2;  // the pointer keeps off the body's corners

// CR LF, a lone CR and LF all break lines, so "A" CR LF "B" CR LF gives the lines A and B. An
// empty text gives one empty line, so the body is still one line high.
QStringList splitLines(const Text& text) {
  QString content = toQString(text);
  content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  content.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = content.split(QLatin1Char('\n'));
  // A final line break ends the last line rather than opening an empty one.
  if (lines.size() > 1 && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

bool hidesBalloon(QEvent::Type type) {
  switch (type) {
    case QEvent::ShortcutOverride:  // a key that a shortcut takes never arrives as KeyPress
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
      return true;
    default:
      return false;
  }
}

}  // namespace

AlertBalloon::AlertBalloon(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(QString::fromUtf8("气球提示框1"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);

  QPalette pal = QToolTip::palette();
  pal.setColor(QPalette::ToolTipText, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);

  QFont font = QApplication::font();
  font.setPointSize(9);
  setFont(font);
}

AlertBalloon::~AlertBalloon() {
  if (filtering_) qApp->removeEventFilter(this);
}

// Hiding first drops the old filter. layOut runs before show so that the window appears with its
// final geometry and mask.
void AlertBalloon::showText(const Text& text, QPoint anchor) {
  hideBalloon();
  text_ = text;
  lines_ = splitLines(text);
  anchor_ = anchor;
  layOut();
  show();
  if (!filtering_) {
    // Input anywhere in the program hides the balloon, so watch every event
    // while it shows.
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  if (!text.empty()) emit shown(text);
}

void AlertBalloon::hideBalloon() {
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  hide();
}

// Example: two lines, the wider one 100 px, line spacing 15. The body is 117 by 41 and the window
// 117 by 55. The window is at least 34 px wide, so the pointer fits beside the corner clearance.
void AlertBalloon::layOut() {
  const QFontMetrics metrics(font());
  int textWidth = 0;
  for (const QString& line : lines_)
    textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  const int textHeight = static_cast<int>(lines_.size()) * metrics.lineSpacing();
  const QSize bodySize(textWidth + 2 * kMarginX + 1, textHeight + 2 * kMarginY + 1);
  const QSize size(std::max(bodySize.width(), kPointerInset + kPointerWidth + kCornerClearance),
                   bodySize.height() + kPointerHeight);

  // With no screen at all, the area is the balloon's own rectangle at the anchor, so the window
  // goes below with its left edge at the anchor.
  QScreen* screen = QGuiApplication::screenAt(anchor_);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->geometry() : QRect(anchor_, size);

  // Below the anchor unless the screen ends first and there is room above.
  bodyBelow_ = anchor_.y() + size.height() <= area.bottom() + 1 ||
               anchor_.y() - size.height() + 1 < area.top();
  // Below, the window's top row is the anchor; above, its bottom row is. Take a 55-px window on a
  // screen whose bottom row is 1079: an anchor at y 1050 gives 1105 > 1080, so the window goes
  // above, from row 996.
  const int top = bodyBelow_ ? anchor_.y() : anchor_.y() - size.height() + 1;
  // The tip starts kPointerInset from the left, then the window shifts to stay on screen and
  // pointerX_ follows it. An anchor at x 1910 with width 117 and screen right 1919 gives left 1803
  // and tip 107.
  int left = anchor_.x() - kPointerInset;
  left = std::min(left, area.right() + 1 - size.width());
  left = std::max(left, area.left());
  pointerX_ = std::clamp(anchor_.x() - left, kCornerClearance, size.width() - 1 - kCornerClearance);

  body_ = bodyBelow_ ? QRect(0, kPointerHeight, size.width(), bodySize.height())
                     : QRect(0, 0, size.width(), bodySize.height());
  setGeometry(left, top, size.width(), size.height());

  // Only the body and the pointer belong to the window.
  QBitmap shape(size);
  shape.fill(Qt::color0);
  QPainter painter(&shape);
  painter.setPen(Qt::color1);
  painter.setBrush(Qt::color1);
  painter.drawPath(outline());
  painter.end();
  setMask(shape);
  update();
}

QPainterPath AlertBalloon::outline() const {
  // Through pixel centres, so that a one-pixel pen covers exactly the edge pixels.
  const qreal left = body_.left() + 0.5;
  const qreal right = body_.right() + 0.5;
  const qreal top = body_.top() + 0.5;
  const qreal bottom = body_.bottom() + 0.5;
  const qreal tipX = pointerX_ + 0.5;
  const qreal tipY = bodyBelow_ ? 0.5 : height() - 0.5;
  // The pointer slants away from the nearer side so that its base stays on the body.
  const qreal slantX = pointerX_ + kPointerWidth <= width() - 1 - kCornerClearance
                           ? tipX + kPointerWidth
                           : tipX - kPointerWidth;
  // The base is ordered so that the polygon runs left to right along the top edge and right to
  // left along the bottom edge. A tip at 16 in a 117-px window gives a base from 16.5 to 32.5; a
  // tip at 107 gives 91.5 to 107.5.
  const qreal baseFrom = std::min(tipX, slantX);
  const qreal baseTo = std::max(tipX, slantX);

  QPolygonF points;
  if (bodyBelow_) {
    points << QPointF(left, top) << QPointF(baseFrom, top) << QPointF(tipX, tipY)
           << QPointF(baseTo, top) << QPointF(right, top) << QPointF(right, bottom)
           << QPointF(left, bottom);
  } else {
    points << QPointF(left, top) << QPointF(right, top) << QPointF(right, bottom)
           << QPointF(baseTo, bottom) << QPointF(tipX, tipY) << QPointF(baseFrom, bottom)
           << QPointF(left, bottom);
  }
  QPainterPath path;
  path.addPolygon(points);
  path.closeSubpath();
  return path;
}

// Baselines step by lineSpacing from the body's top margin, matching the height that layOut gave
// the lines.
void AlertBalloon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPainterPath shape = outline();
  painter.fillPath(shape, palette().color(QPalette::ToolTipBase));
  painter.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
  painter.drawPath(shape);

  painter.setFont(font());
  const QFontMetrics metrics(font());
  int y = body_.top() + kMarginY + metrics.ascent();
  for (const QString& line : lines_) {
    painter.drawText(body_.left() + kMarginX, y, line);
    y += metrics.lineSpacing();
  }
}

// This also catches hiding that does not go through hideBalloon, so hiding by any route removes
// the filter.
void AlertBalloon::hideEvent(QHideEvent* event) {
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  QWidget::hideEvent(event);
}

// The base returns false, so the key or click that hides the balloon still reaches its target.
bool AlertBalloon::eventFilter(QObject* watched, QEvent* event) {
  if (filtering_ && hidesBalloon(event->type())) hideBalloon();
  return QWidget::eventFilter(watched, event);
}

// The old balloon hides even for an empty text, so an empty text only hides it. With no balloon
// nothing happens.
void showAlertBalloon(MainWindow& window, const Text& text) {
  const QPoint position = mousePosition();
  if (window.气球提示框1 == nullptr) return;
  window.气球提示框1->hideBalloon();
  if (text.empty()) return;
  window.气球提示框1->showText(text, position);
}

}  // namespace brindlow
