/*
 * Drives the main window against a real db.mdb in a temporary folder that is made the current
 * directory. Each test builds the database with makeDatabase and then calls open, which creates
 * the window and lets it load the grid. Assertions then read the grid cell by cell, and the seams
 * fixture collects every message box into messages. StoreLog switches on the store's log category
 * while it lives, so a test can check what the store reported. The order matters: the folder and
 * the file must exist before open, because the window reads the database as it is created.
 */
#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window_events.h"
#include "platform_expectations.h"
#include "seam_guard.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/mouse.h"
#include "shell/values/codepage.h"
#include "support_temp_dir.h"
#include "watchlist/stock_schema.h"
#include "watchlist/stock_store.h"
#include "watchlist/watch_list_commands.h"

namespace brindlow {
namespace {

// One share's texts, written as given into a new record; an empty text stays empty in the record.
struct Share {
  const char* code;
  const char* name;
  const char* current;
  const char* watched;
};

// A program folder with its own db.mdb, made the current directory, and the
// main window created on it.
class WatchListTest : public ::testing::Test {
 protected:
  // Every test starts in the temporary folder, and from here on messages collects the boxes the
  // program shows.
  void SetUp() override {
    seams.enterFolder(folder.path());
    seams.recordMessages();
  }
  // window is a QPointer, so a test that already deleted it leaves it null and this delete does
  // nothing.
  void TearDown() override { delete window; }

  // The program's folder: the temporary folder, or one a test makes in it.
  void enterProgramFolder(const std::filesystem::path& path) {
    // home changes first so that dbPath and makeDatabase follow the new folder.
    home = path;
    std::filesystem::create_directories(home);
    seams.enterFolder(home);
  }

  std::string dbPath() const { return (home / "db.mdb").string(); }

  // A failed ASSERT here returns from this helper only, so the test body still runs. Every record
  // gets the same exchange and time, which RowsFollowTheQueryWithTheirDistances checks
  // column-wide.
  void makeDatabase(std::initializer_list<Share> shares) {
    ASSERT_TRUE(createStandardDatabase(dbPath()));
    StockStore store;
    ASSERT_TRUE(store.openDatabase(home / "db.mdb", ""));
    ASSERT_TRUE(store.bindRecordSet());
    ASSERT_TRUE(store.queryAll());
    for (const Share& s : shares) {
      ASSERT_TRUE(store.addNew());
      store.writeText(gbk("股票代码"), gbk(s.code));
      store.writeText(gbk("股票名称"), gbk(s.name));
      store.writeText(gbk("当前价格"), gbk(s.current));
      store.writeText(gbk("监控价格"), gbk(s.watched));
      store.writeText(gbk("交易所"), gbk("上海证券交易所"));
      store.writeText(gbk("最后操作时间"), gbk("2026年12月11日9时5分3秒"));
      ASSERT_TRUE(store.saveRecord());
    }
  }

  // onCreated is the step that connects and fills the grid, so open must come after makeDatabase.
  // The grid pointer is only valid once the window exists.
  void open() {
    window = createMainWindow();
    window->onCreated();
    window->show();
    grid = window->超级列表框_总数据列表;
  }

  // Cells hold GBK text; converting to UTF-8 lets the results be compared with the literals in
  // this file.
  std::vector<std::string> column(int c) const {
    std::vector<std::string> texts;
    for (Integer r = 0; r < grid->rowCount(); ++r) texts.push_back(gbkToUtf8(grid->cellText(r, c)));
    return texts;
  }

  testing::TempDir folder;
  // Initialised from folder, which works only because folder is declared above it.
  std::filesystem::path home = folder.path();
  testing::SeamGuard seams;
  // Bound to the vector that the seams own, so it sees every box shown after SetUp.
  std::vector<ShownMessage>& messages = seams.messages();
  QPointer<MainWindow> window;
  WatchListGrid* grid = nullptr;
};

using ::testing::ElementsAre;

// No makeDatabase call, so there is no db.mdb for open to connect to.
TEST_F(WatchListTest, AMissingDatabaseIsReportedAndTheGridStaysEmpty) {
  open();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, gbk("连接数据库失败"));
  EXPECT_EQ(messages[0].title, "mmm");
  EXPECT_EQ(messages[0].icon, MessageIcon::None);
  EXPECT_EQ(grid->rowCount(), 0);
  // Add then stores nothing and the grid stays empty.
  window->按钮_添加->click();
  EXPECT_EQ(grid->rowCount(), 0);
}

// The store's log lines, caught while the object lives.
class StoreLog {
 public:
  // Only brindlow.store is let through while this object lives. current is set before the handler
  // goes in, so no line is lost.
  StoreLog() {
    current() = this;
    QLoggingCategory::setFilterRules(QStringLiteral("brindlow.*=false\nbrindlow.store=true"));
    previous_ = qInstallMessageHandler(&StoreLog::handle);
  }
  // Restores the previous handler. With BRINDLOW_TEST_LOG unset every brindlow category is
  // silenced again; otherwise the rules are cleared.
  ~StoreLog() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(qEnvironmentVariableIsEmpty("BRINDLOW_TEST_LOG")
                                         ? QStringLiteral("brindlow.*=false")
                                         : QString());
    current() = nullptr;
  }
  // Copies would leave current pointing at an object that may already be gone.
  StoreLog(const StoreLog&) = delete;
  StoreLog& operator=(const StoreLog&) = delete;

  std::vector<std::string> lines;

 private:
  // A plain function cannot hold state, so the handler reaches the live log through this static
  // slot.
  static StoreLog*& current() {
    static StoreLog* log = nullptr;
    return log;
  }
  // Lines from other categories are dropped here, not passed on to the previous handler.
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (current() != nullptr && std::string_view(context.category) == "brindlow.store") {
      current()->lines.push_back(message.toStdString());
    }
  }

  QtMessageHandler previous_ = nullptr;
};

// A program folder whose name GBK cannot hold (Korean, or a letter GBK
// lacks), or longer than 259 bytes: db.mdb is found all the same.
TEST_F(WatchListTest, AProgramFolderAGbkTextCannotNameStillHasItsWatchList) {
  // The first path holds letters GBK lacks. The second, at 120 plus 120 bytes, is longer than 259,
  // as the assert below makes sure.
  const std::filesystem::path folders[] = {
      folder.path() / "사용자" / "François" / "Brindlow",
      folder.path() / std::string(120, 'a') / std::string(120, 'b') / "Brindlow",
  };
  ASSERT_GT(folders[1].string().size(), 259u);
  for (const std::filesystem::path& at : folders) {
    // The long path is skipped where the platform cannot use it as the working directory.
    if (at == folders[1] && !testing::kLongWorkingDirectories) continue;
    SCOPED_TRACE(at.string());
    enterProgramFolder(at);
    makeDatabase({{"600000", "浦发银行", "10", "11"}});
    // Made inside the loop, so its lines cover only this folder's open.
    StoreLog log;
    open();
    EXPECT_TRUE(messages.empty());
    EXPECT_THAT(log.lines, ::testing::IsEmpty());
    EXPECT_THAT(column(1), ElementsAre("600000"));
    // The connection string shows the path as GBK text, "?" for what GBK lacks.
    EXPECT_EQ(window->数据库.connectionString(),
              "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + gbk(at.string()) +
                  testing::kSeparator + "db.mdb");
    // The QPointer becomes null here, so the next round and TearDown start without a window.
    delete window;
  }
}

// The user is told "连接数据库失败"; the log says which file and why.
TEST_F(WatchListTest, AMissingDatabaseIsLoggedWithItsPathAndTheStoresReason) {
  // The folder exists but holds no db.mdb.
  const std::filesystem::path at = folder.path() / "사용자";
  enterProgramFolder(at);
  StoreLog log;
  open();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, gbk("连接数据库失败"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "cannot open " + (at / "db.mdb").string() +
                              " - open failed with code 14: unable to open database file: "
                              "No such file or directory");
}

TEST_F(WatchListTest, AnEmptyTableGivesAnEmptyGrid) {
  makeDatabase({});
  open();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(grid->rowCount(), 0);
}

// The last two rows give no current price, and the last one no watched price either.
TEST_F(WatchListTest, RowsFollowTheQueryWithTheirDistances) {
  makeDatabase({{"600000", "浦发银行", "10", "11"},
                {"601288", "农业银行", "3.44", "3.5"},
                {"000002", "万科Ａ", "5", "5"},
                {"600999", "", "0", "10"},
                {"300001", "", "", "-10"},
                {"399001", "", "", ""}});
  open();
  // Each row's value and title are its id, numbered 1 to 6 in insertion order; column 8 starts
  // empty.
  ASSERT_EQ(grid->rowCount(), 6);
  for (Integer r = 0; r < 6; ++r) {
    EXPECT_EQ(grid->rowValue(r), r + 1);
    EXPECT_EQ(grid->cellText(r, 0), std::to_string(r + 1));  // the id is the row's title
    EXPECT_EQ(grid->cellText(r, 8), "");
  }
  EXPECT_THAT(column(1), ElementsAre("600000", "601288", "000002", "600999", "300001", "399001"));
  EXPECT_THAT(column(2), ElementsAre("浦发银行", "农业银行", "万科Ａ", "", "", ""));
  // Distance is (watched − current) / current × 100: (11 − 10) / 10 gives 10%, and (3.5 − 3.44) /
  // 3.44 gives 1.744186046512%. With current 0 or empty the result divides by zero; an empty
  // watched price counts as 0, so 0/0 gives the last text.
  EXPECT_THAT(column(5),
              ElementsAre("10%", "1.744186046512%", "0%", "1.#INF%", "-1.#INF%", "-1.#IND%"));
  EXPECT_THAT(column(6), ::testing::Each("上海证券交易所"));
  EXPECT_THAT(column(7), ::testing::Each("2026年12月11日9时5分3秒"));
  EXPECT_EQ(grid->selectedRow(), -1);
}

// Reads outside the grid give an empty text or 0. A write to a missing row is ignored, and
// appendRow returns the new row's index.
TEST_F(WatchListTest, GridOperationsAtTheirEdges) {
  makeDatabase({{"600000", "a", "1", "1"}});
  open();
  EXPECT_EQ(grid->cellText(5, 1), "");
  EXPECT_EQ(grid->cellText(0, 9), "");
  EXPECT_EQ(grid->rowValue(-1), 0);
  grid->setCellText(3, 1, "x");  // no such row: unchanged
  EXPECT_EQ(grid->rowCount(), 1);
  const Text longText(300, 'x');
  grid->setCellText(0, 2, longText);
  EXPECT_EQ(grid->cellText(0, 2), longText);
  EXPECT_EQ(grid->appendRow("t", 42), 1);
  EXPECT_EQ(grid->rowValue(1), 42);
  grid->clearRows();
  EXPECT_EQ(grid->rowCount(), 0);
}

// Row 1 is 600001, so after the delete 600000 and 600002 remain.
TEST_F(WatchListTest, DeleteRemovesTheSelectedRecordAndReloads) {
  makeDatabase({{"600000", "a", "1", "1"}, {"600001", "b", "1", "1"}, {"600002", "c", "1", "1"}});
  open();
  grid->selectRow(1);
  ASSERT_EQ(grid->selectedRow(), 1);
  grid->setCellText(0, 8, gbk("√"));
  deleteSelectedShare(*window);
  EXPECT_THAT(column(1), ElementsAre("600000", "600002"));
  EXPECT_EQ(grid->rowValue(1), 2);
  EXPECT_EQ(grid->cellText(0, 8), "");  // the reload cleared the mark
  EXPECT_EQ(grid->selectedRow(), -1);

  // With nothing selected nothing is deleted, and the grid is reloaded all the same.
  grid->setCellText(0, 3, "9.99");
  // The edited price going back to "1" shows the reload happened even though nothing was deleted.
  deleteSelectedShare(*window);
  EXPECT_THAT(column(1), ElementsAre("600000", "600002"));
  EXPECT_EQ(grid->cellText(0, 3), "1");

  // And the file agrees.
  StockStore store;
  ASSERT_TRUE(store.openDatabase(dbPath(), ""));
  store.bindRecordSet();
  store.queryAll();
  int count = 0;
  for (store.moveFirst(); !store.isAtEnd(); store.moveNext()) ++count;
  EXPECT_EQ(count, 2);
}

// The tick lives only in the grid; a refresh reloads from the file and drops it.
TEST_F(WatchListTest, MarkWritesTheTickIntoTheSelectedRowOnly) {
  makeDatabase({{"600000", "a", "1", "1"}, {"600001", "b", "1", "1"}});
  open();
  markSelectedShare(*window);  // nothing selected: nothing changes
  EXPECT_THAT(column(8), ElementsAre("", ""));
  grid->selectRow(1);
  markSelectedShare(*window);
  EXPECT_THAT(column(8), ElementsAre("", "√"));
  refreshWatchList(*window);
  EXPECT_THAT(column(8), ElementsAre("", ""));
}

// The right-click selects the row under the pointer, then the menu opens at
// the pointer plus 3,3 and its command acts on that row.
TEST_F(WatchListTest, RightClickSelectsThenTheMenuActsOnThatRow) {
  makeDatabase({{"600000", "a", "1", "1"}, {"600001", "b", "1", "1"}, {"600002", "c", "1", "1"}});
  open();
  // Without an exposed window visualRect has no geometry and the click would land nowhere.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  grid->selectRow(0);
  // The program reads the pointer as 300,200 whatever the click point, so the menu should open at
  // 303,203.
  seams.pinMouse(QPoint(300, 200));
  QPoint menuAt;
  // The menu runs its own event loop and blocks mouseClick, so the menu is checked and driven from
  // a timer. A failed ASSERT here leaves only the lambda, and menuAt stays unset.
  QTimer::singleShot(100, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menuAt = menu->pos();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8("删除"));
    EXPECT_EQ(menu->actions()[1]->text(), QString::fromUtf8("此次不再提示"));
    menu->actions()[0]->trigger();
    menu->close();
  });
  const QRect row2 = grid->visualRect(grid->model().index(2, 1));
  // The click on row 2 replaces the earlier selection of row 0, so Delete removes 600002.
  QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, row2.center());
  EXPECT_EQ(menuAt, QPoint(303, 203));
  EXPECT_THAT(column(1), ElementsAre("600000", "600001"));

  // Below the last row: the selection is cleared and the command deletes nothing.
  grid->selectRow(0);
  QTimer::singleShot(100, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();
    menu->close();
  });
  // With two rows left, y 150 lies below the last row; the click clears the selection, so the
  // Delete chosen from the menu removes nothing.
  QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, QPoint(20, 150));
  EXPECT_THAT(column(1), ElementsAre("600000", "600001"));
}

}  // namespace
}  // namespace brindlow
