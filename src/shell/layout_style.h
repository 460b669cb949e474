#pragma once
// The program's look: Qt's Fusion style with the few spacings that the fixed
// layout needs narrower than Fusion's own, so that every caption, header and
// exchange name fits its control at 9 points.

class QStyle;

namespace brindlow {

// A new style; the caller (QApplication::setStyle) takes it.
QStyle* createLayoutStyle();

}  // namespace brindlow
