#pragma once
// Whether every caption of the main window fits its control at the program's
// font: label captions within their labels, button and check-box captions
// within the room the style leaves them, and no header of the grid or cell of
// its exchange column elided. Shared by the test runs at scale 1 and 2.

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

#include "shell/main_window.h"
#include "watchlist/watch_list_grid.h"

namespace brindlow::testing {

// Two rows, one of each exchange, with every column the exchange column needs.
inline void addExchangeRows(WatchListGrid& grid, const Text& shanghai, const Text& shenzhen) {
  const struct {
    const char* code;
    const Text& exchange;
  } rows[] = {{"600000", shanghai}, {"000001", shenzhen}};
  for (const auto& row : rows) {
    const Integer r = grid.appendRow(std::to_string(grid.rowCount() + 1), 0);
    grid.setCellText(r, kColumnCode, row.code);
    grid.setCellText(r, kColumnPrice, "7.21");
    grid.setCellText(r, kColumnWatched, "7.25");
    grid.setCellText(r, kColumnDistance, "0.5547850208044%");
    grid.setCellText(r, kColumnExchange, row.exchange);
  }
}

// The picture of `widget` drawn with the elide mode `mode` of `view`.
template <class View>
QImage drawnWith(View& view, QWidget& widget, Qt::TextElideMode mode) {
  const Qt::TextElideMode before = view.textElideMode();
  view.setTextElideMode(mode);
  const QImage picture = widget.grab().toImage();
  view.setTextElideMode(before);
  return picture;
}

inline void expectEveryCaptionFits(MainWindow& window) {
  for (QLabel* label : window.findChildren<QLabel*>()) {
    SCOPED_TRACE(label->objectName().toStdString());
    const QFontMetrics metrics(label->font());
    // What the caption covers: a full-width colon ends in blank advance (of
    // "监控价格：" 60 px, 53 are ink), and the label's edge may cut that.
    const QRect ink = metrics.boundingRect(label->text());
    EXPECT_LE(ink.x() + ink.width(), label->contentsRect().width());
    EXPECT_LE(metrics.height(), label->contentsRect().height());
  }
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    SCOPED_TRACE(button->objectName().toStdString());
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), room.width());
  }
  for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
    SCOPED_TRACE(box->objectName().toStdString());
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), room.width());
  }

  // Text that fits looks the same whether the view may elide it or not.
  WatchListGrid& grid = *window.超级列表框_总数据列表;
  QHeaderView& header = *grid.horizontalHeader();
  {
    // Every header, the two the grid shows only when scrolled included.
    const QRect placed = grid.geometry();
    grid.resize(header.length() + 2 * grid.frameWidth(), placed.height());
    EXPECT_TRUE(drawnWith(header, header, Qt::ElideRight) ==
                drawnWith(header, header, Qt::ElideNone))
        << "a header of the grid is elided";
    grid.setGeometry(placed);
  }
  for (int section = 0; section < header.count(); ++section) {
    const QString title =
        grid.model().headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    SCOPED_TRACE(title.toStdString());
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.section = section;
    option.text = title;
    option.rect = QRect(0, 0, header.sectionSize(section), header.height());
    const QRect room = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
    EXPECT_LE(header.fontMetrics().horizontalAdvance(title), room.width());
  }
  const QRect exchangeColumn(grid.columnViewportPosition(kColumnExchange), 0,
                             grid.columnWidth(kColumnExchange), grid.viewport()->height());
  const qreal ratio = grid.viewport()->devicePixelRatioF();
  const QRect pixels(exchangeColumn.topLeft() * ratio, exchangeColumn.size() * ratio);
  EXPECT_TRUE(drawnWith(grid, *grid.viewport(), Qt::ElideRight).copy(pixels) ==
              drawnWith(grid, *grid.viewport(), Qt::ElideNone).copy(pixels))
      << "an exchange name is elided";
  // And the view's own measure: the cell's text room, less the style's margins.
  const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
  const int room = grid.columnWidth(kColumnExchange) - 1 - 2 * margin;  // less the grid line
  for (Integer row = 0; row < grid.rowCount(); ++row) {
    const QString name =
        grid.model().data(grid.model().index(row, kColumnExchange), Qt::DisplayRole).toString();
    SCOPED_TRACE(name.toStdString());
    EXPECT_LE(grid.fontMetrics().horizontalAdvance(name), room);
    EXPECT_EQ(grid.fontMetrics().elidedText(name, Qt::ElideRight, room), name);
  }
}

}  // namespace brindlow::testing
