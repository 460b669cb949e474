#include "shell/layout_style.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QProxyStyle>
#include <QStyleFactory>

namespace brindlow {

namespace {

// The control sizes were made for a 9-point font with the tight insets of the
// classic common controls; Fusion's wider ones would cut or elide captions:
// "上海证券交易所" (84 px) in the 90-px exchange column, "不再提示" (48 px) in
// its 50-px header, "10日线附近报警" in its 104-px check box.
class LayoutStyle : public QProxyStyle {
 public:
  LayoutStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    switch (metric) {
      case PM_HeaderMargin:
        // The header's text starts one pixel from the section's edge.
        if (qobject_cast<const QHeaderView*>(widget) != nullptr) return 1;
        break;
      case PM_FocusFrameHMargin:
        // A cell's text keeps two pixels from each side (this plus one).
        if (qobject_cast<const QAbstractItemView*>(widget) != nullptr) return 1;
        break;
      case PM_CheckBoxLabelSpacing:
        return 4;
      default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

QStyle* createLayoutStyle() { return new LayoutStyle; }

}  // namespace brindlow
