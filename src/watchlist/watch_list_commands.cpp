/*
 * Fills the watch-list grid from the stock store and carries out the list's commands.
 * openWatchList opens db.mdb from the current directory, binds the record set and refreshes.
 * refreshWatchList queries the store again and rebuilds every grid row from the records in store
 * order. deleteSelectedShare maps the selected row to a store position, deletes that record and
 * refreshes. The marking functions change grid cells only, never the store, so a later refresh
 * removes their marks.
 */
#include "watchlist/watch_list_commands.h"

#include <QMenu>
#include <filesystem>
#include <string>

#include "shell/logging.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/mouse.h"
#include "shell/values/codepage.h"
#include "shell/values/number.h"
#include "watchlist/stock_schema.h"
#include "watchlist/stock_store.h"
#include "watchlist/watch_list_grid.h"

namespace brindlow {

const Text& stockFieldName(StockField field) {
  // Built once, on the first call, as GBK texts; the index is the enum value, so StockField must
  // follow the order of kStockFields.
  static const auto names = [] {
    std::array<Text, kStockFields.size()> gbkNames;
    for (std::size_t i = 0; i < kStockFields.size(); ++i) gbkNames[i] = gbk(kStockFields[i]);
    return gbkNames;
  }();
  return names[static_cast<std::size_t>(field)];
}

void refreshWatchList(WatchListGrid& grid, StockStore& store) {
  // The cursor must be on the first record before the loop, since the loop reads until isAtEnd.
  store.queryAll();
  store.moveFirst();
  grid.clearSelection();
  WatchListGrid::Batch batch(grid);
  grid.clearRows();
  // Rows are numbered from 1 in store order. deleteSelectedShare subtracts one from a row's value
  // to find the store position.
  Integer counter = 1;
  std::array<Text, kStockFields.size()> value;
  auto field = [&value](StockField f) -> Text& { return value[static_cast<std::size_t>(f)]; };
  while (!store.isAtEnd()) {
    // All eight, in the table's order; "涨跌幅度" is read and not shown.
    for (std::size_t i = 0; i < kStockFields.size(); ++i) {
      store.readText(stockFieldName(static_cast<StockField>(i)), value[i]);
    }
    const Integer row = grid.appendRow(field(StockField::Id), counter);
    grid.setCellText(row, kColumnCode, field(StockField::Code));
    grid.setCellText(row, kColumnName, field(StockField::Name));
    grid.setCellText(row, kColumnPrice, field(StockField::CurrentPrice));
    grid.setCellText(row, kColumnWatched, field(StockField::WatchedPrice));
    // The distance column is worked out from the watched and current price texts of the same
    // record.
    grid.setCellText(row, kColumnDistance,
                     distanceText(distanceToWatched(field(StockField::WatchedPrice),
                                                    field(StockField::CurrentPrice))));
    grid.setCellText(row, kColumnExchange, field(StockField::Exchange));
    grid.setCellText(row, kColumnAdded, field(StockField::LastChanged));
    ++counter;
    store.moveNext();
  }
}

void refreshWatchList(MainWindow& window) {
  refreshWatchList(*window.超级列表框_总数据列表, window.数据库);
}

namespace {

// db.mdb in the current directory, which start-up made the program's folder,
// by the platform's own path of it: the GBK text of the directory cannot name
// a folder whose name holds characters GBK lacks, nor one longer than 259
// bytes. Joined with the separator as a text is (at the root, two in a row).
std::filesystem::path databasePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::current_path(error);
  // When the current directory cannot be read, the result is an empty path and the open that
  // follows fails with it.
  if (error) return {};
  path += std::filesystem::path::preferred_separator;
  path += "db.mdb";
  return path;
}

QString pathText(const std::filesystem::path& path) {
  // Goes through UTF-8 so characters GBK lacks still reach the log intact.
  const std::u8string utf8 = path.u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()),
                           static_cast<qsizetype>(utf8.size()));
}

// The store's reason for the log, in one line.
QString reasonText(const StoreError& error) {
  // An empty operation means the store recorded no error.
  if (error.operation.empty()) return QStringLiteral("the store gave no reason");
  return QStringLiteral("%1 failed with code %2: %3")
      .arg(QString::fromStdString(error.operation))
      .arg(error.code)
      .arg(QString::fromStdString(error.message));
}

}  // namespace

void openWatchList(MainWindow& window) {
  const std::filesystem::path path = databasePath();
  StockStore& store = window.数据库;
  // Each failure logs the path and the store's reason, shows a message and returns before the
  // refresh, leaving the grid as it was.
  if (!store.openDatabase(path, Text())) {
    qCWarning(lcStore).noquote() << "cannot open" << pathText(path) << "-"
                                 << reasonText(store.lastError());
    showMessage(gbk("连接数据库失败"), "mmm");
    return;
  }
  if (!store.bindRecordSet()) {
    qCWarning(lcStore).noquote() << "cannot bind the record set to" << pathText(path) << "-"
                                 << reasonText(store.lastError());
    showMessage(gbk("错误"));
    return;
  }
  refreshWatchList(window);
}

void showWatchListMenu(MainWindow& window) {
  window.右键菜单->exec(mousePosition() + QPoint(3, 3));
}

void deleteSelectedShare(MainWindow& window) {
  WatchListGrid& grid = *window.超级列表框_总数据列表;
  const Integer value = grid.rowValue(grid.selectedRow());
  // The row value minus one is the store position, matching the numbering refreshWatchList gives.
  window.数据库.moveTo(toInteger(static_cast<Number>(value) - 1));
  window.数据库.deleteCurrent();
  window.数据库.saveRecord();
  // The rebuild renumbers the rows from 1, so positions and row values match again for the next
  // delete.
  refreshWatchList(window);
}

void markSelectedShare(MainWindow& window) {
  WatchListGrid& grid = *window.超级列表框_总数据列表;
  // The mark lives only in the grid; refreshWatchList clears the rows and never writes this
  // column, so it is lost on the next refresh.
  grid.setCellText(grid.selectedRow(), kColumnNoMoreAlerts, gbk("√"));
}

void markSharesByCode(MainWindow& window, const TextArray& codes) {
  WatchListGrid& grid = *window.超级列表框_总数据列表;
  const Text mark = gbk("√");
  const Integer rows = grid.rowCount();
  // Each row's code is compared with the listed codes until the first match, so duplicates in
  // codes mark a row once.
  for (Integer r = 0; r < rows; ++r) {
    const Text code = grid.cellText(r, kColumnCode);
    for (const Text& listed : codes) {
      if (textEquals(code, listed)) {
        grid.setCellText(r, kColumnNoMoreAlerts, mark);
        break;
      }
    }
  }
}

}  // namespace brindlow
