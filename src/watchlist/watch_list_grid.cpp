/*
 * Holds the watch-list rows in a table model and shows them in a read-only table view that selects
 * one whole row at a time. WatchListModel keeps each row as nine texts plus a hidden integer, and
 * WatchListGrid owns the model and passes its row operations on to it. Each change signals the
 * view cell by cell or row by row unless a batch is open; the outermost endBatch then resets the
 * view once. A right press selects the row under the pointer before rightButtonPressed is emitted,
 * so the menu's commands can read selectedRow.
 */
#include "watchlist/watch_list_grid.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "shell/qt_text.h"
#include "shell/values/codepage.h"

namespace brindlow {

namespace {

// One column of the grid: its header as UTF-8 and its starting width in pixels.
struct ColumnSpec {
  const char* header;
  int width;
};

// Indexed by column number, so the order here must match GridColumn; the array size ties the count
// to kColumnCount at compile time.
constexpr std::array<ColumnSpec, WatchListModel::kColumnCount> kColumns{{
    {"ID", 50},
    {"股票代码", 80},
    {"股票名称", 70},
    {"现价", 70},
    {"监控价", 70},
    {"距目标", 120},
    {"交易所", 90},
    {"添加时间", 70},
    {"不再提示", 50},
}};

// A shared empty text with static lifetime, so cell can return a reference even for a position
// outside the grid.
const Text& emptyText() {
  static const Text empty;
  return empty;
}

}  // namespace

WatchListModel::WatchListModel(QObject* parent) : QAbstractTableModel(parent) {}

int WatchListModel::rowCount(const QModelIndex& parent) const {
  // A flat table has no children, so any valid parent gets 0 rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int WatchListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant WatchListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Cells hold GBK text, which toQString turns into a QString for display; roles other than
  // display and alignment get an empty QVariant.
  if (role == Qt::DisplayRole) return toQString(cell(index.row(), index.column()));
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

QVariant WatchListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kColumns[section].header);
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

// Bounds are checked as Integer before the row is cast to size_t, so a negative row cannot wrap
// into a huge index.
const Text& WatchListModel::cell(Integer row, Integer column) const {
  if (row < 0 || column < 0 || column >= kColumnCount) return emptyText();
  if (static_cast<size_t>(row) >= rows_.size()) return emptyText();
  return rows_[row].cells[column];
}

void WatchListModel::setCell(Integer row, Integer column, const Text& text) {
  if (row < 0 || column < 0 || column >= kColumnCount) return;
  if (static_cast<size_t>(row) >= rows_.size()) return;
  Text& target = rows_[row].cells[column];
  // An unchanged text emits nothing, so repeating the same value causes no repaint.
  if (target == text) return;
  target = text;
  // Inside a batch the view is told nothing; the reset at endBatch covers this change.
  if (batchDepth_ > 0) return;
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

Integer WatchListModel::value(Integer row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return 0;
  return rows_[row].value;
}

// Only column 0 is set; the other eight cells start empty until setCell fills them. Returns the
// new row's index, e.g. 0 for the first row after a clear.
Integer WatchListModel::append(const Text& title, Integer rowValue) {
  const int row = static_cast<int>(rows_.size());
  // Inside a batch the reset already begun stands for the insertion, so no insert signals are
  // sent.
  if (batchDepth_ == 0) beginInsertRows(QModelIndex(), row, row);
  Row added;
  added.cells[0] = title;
  added.value = rowValue;
  rows_.push_back(std::move(added));
  if (batchDepth_ == 0) endInsertRows();
  return row;
}

void WatchListModel::clear() {
  // An empty model is left alone, so no needless reset reaches the view.
  if (rows_.empty()) return;
  if (batchDepth_ > 0) {
    rows_.clear();
    return;
  }
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void WatchListModel::beginBatch() {
  // Only the outermost beginBatch starts a reset: depth 0 to 1 resets, 1 to 2 does not. Every call
  // must be matched by endBatch.
  if (batchDepth_++ == 0) beginResetModel();
}

void WatchListModel::endBatch() {
  // The reset ends only when the last open batch closes: depth 2 to 1 does nothing, 1 to 0 ends
  // it.
  if (--batchDepth_ == 0) endResetModel();
}

WatchListGrid::WatchListGrid(QWidget* parent) : QTableView(parent) {
  setModel(&model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setSortingEnabled(false);
  setWordWrap(false);
  setTabKeyNavigation(false);  // Tab leaves the grid for the next control
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
  setLineWidth(1);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(18);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 0; c < WatchListModel::kColumnCount; ++c) setColumnWidth(c, kColumns[c].width);

  // Black on white; the highlight disappears while the grid has no focus.
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  // With the Inactive group set to plain colours, the selected row looks like any other row while
  // another widget has focus.
  pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  setPalette(pal);
}

Integer WatchListGrid::rowCount() const { return model_.rowCount(); }

Text WatchListGrid::cellText(Integer row, Integer column) const { return model_.cell(row, column); }

void WatchListGrid::setCellText(Integer row, Integer column, const Text& text) {
  model_.setCell(row, column, text);
}

Integer WatchListGrid::selectedRow() const {
  // SingleSelection with SelectRows allows at most one full row, so the first selected row is the
  // only one.
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

Integer WatchListGrid::rowValue(Integer row) const { return model_.value(row); }

Integer WatchListGrid::appendRow(const Text& title, Integer value) {
  return model_.append(title, value);
}

void WatchListGrid::clearRows() {
  // Listeners stop walking the rows before they vanish, and the selection is cleared before the
  // model so no selected index points past the new end.
  emit rowsAboutToBeCleared();
  clearSelection();
  model_.clear();
}

void WatchListGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    QTableView::mousePressEvent(event);
    return;
  }
  // Select what the pointer is on first, so that a command of the menu acts
  // on the row the user pointed at (or on none below the last row).
  const QModelIndex under = indexAt(event->position().toPoint());
  if (under.isValid()) {
    selectRow(under.row());
  } else {
    clearSelection();
  }
  // The press is not passed on to QTableView, so the right button causes no selection or drag of
  // its own beyond the row chosen above.
  event->accept();
  emit rightButtonPressed();
}

Number distanceToWatched(const Text& watched, const Text& current) {
  const Number price = toNumber(current);
  // Example: watched "11" and current "10" give ((11 - 10) / 10) * 100 = 10.
  return ((toNumber(watched) - price) / price) * 100;
}

// A distance of 10 becomes numberToText(10) followed by "%".
Text distanceText(Number distance) { return numberToText(distance) + "%"; }

}  // namespace brindlow
