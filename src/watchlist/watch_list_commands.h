#pragma once
// The watch list's commands: the start-up load, the reload, and the popup
// menu's "删除" and "此次不再提示".

#include "shell/values/text.h"

namespace brindlow {

class MainWindow;
class StockStore;
class WatchListGrid;
enum class StockField;

// The name of a field of table 股票 as GBK text, from the one table of names.
const Text& stockFieldName(StockField field);

// Rebuilds the grid from table 股票, row values 1, 2, 3, ... in query order.
void refreshWatchList(WatchListGrid& grid, StockStore& store);
void refreshWatchList(MainWindow& window);

// The main window's creation step: opens db.mdb in the current directory and
// fills the grid, or tells the user why it cannot.
void openWatchList(MainWindow& window);

// Right-click on the grid: the popup menu at the pointer.
void showWatchListMenu(MainWindow& window);
void deleteSelectedShare(MainWindow& window);
void markSelectedShare(MainWindow& window);
// "此次不再提示" for the shares by their codes, as the menu marks one row: every
// row of each code gets the mark; a code no row holds is passed over.
void markSharesByCode(MainWindow& window, const TextArray& codes);

}  // namespace brindlow
