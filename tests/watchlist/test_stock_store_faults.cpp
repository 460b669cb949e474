// The store when the file misbehaves: write-protected, locked by another
// program, removed or replaced while open, left behind by a killed process,
// or holding a table of another shape.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "store_test_db.h"

namespace brindlow::testing {
namespace {

using ::testing::ElementsAre;

// Runs SQLite's own integrity check through a fresh RawDb handle, apart from any store, so a
// damaged page or index shows up as something other than the single row "ok".
std::string integrity(const std::filesystem::path& file) {
  return RawDb(file).scalar("PRAGMA integrity_check");
}

TEST_F(StockStoreTest, WriteProtectedDatabaseReadsButRefusesChanges) {
  // Each case takes the right to write away in a different place: mode 0444 on the file itself, or
  // mode 0555 on the folder, which leaves the file writable but stops SQLite from creating its
  // rollback journal beside it.
  struct Case {
    const char* name;
    std::filesystem::perms file, folder;
  } cases[] = {
      {"read-only file", std::filesystem::perms(0444), std::filesystem::perms(0777)},
      {"read-only folder", std::filesystem::perms(0666), std::filesystem::perms(0555)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    createStandard({{"600000", "浦发银行"}, {"600036", "招商银行"}});
    // The modes are set only after createStandard has built the file. Both are set back right
    // after the child returns, before the skip or any check, so the next case and the fixture can
    // still reach the file.
    std::filesystem::permissions(dbFile(), c.file);
    std::filesystem::permissions(dir_.path(), c.folder);
    const Text path = dbPath();
    const int result = inChild(
        [&] {
          // The lambda's non-zero returns each name the step that failed. A process that can still
          // write despite the modes, as root can, cannot test a refusal, so it returns 99 and the
          // case is skipped rather than failed.
          if (access(dbFile().c_str(), W_OK) == 0 && access(dir_.path().c_str(), W_OK) == 0) {
            return 99;  // nothing here can take the right to write away
          }
          StockStore store;
          // Opening, binding and reading must still work on the unwritable file. Add and delete
          // must then be refused while moveTo on the loaded records still works, and the second
          // reload shows that neither left a trace.
          if (!store.openDatabase(path, "") || !store.bindRecordSet()) return 1;
          if (reloadColumn(store, "股票代码") != std::vector<std::string>{"600000", "600036"}) {
            return 2;
          }
          if (addStock(store, "000001", "平安银行")) return 3;
          if (!store.moveTo(0) || store.deleteCurrent()) return 4;
          if (reloadColumn(store, "股票代码") != std::vector<std::string>{"600000", "600036"}) {
            return 5;
          }
          return 0;
        },
        true);
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0700));
    std::filesystem::permissions(dbFile(), std::filesystem::perms(0644));
    if (result == 99) GTEST_SKIP() << "cannot write-protect files here";
    EXPECT_EQ(result, 0) << "step that went wrong in the child";
    // Read through a separate connection once the modes are restored, the file must hold exactly
    // the two starting codes.
    EXPECT_EQ(RawDb(dbFile()).column("SELECT 股票代码 FROM 股票"),
              (std::vector<std::string>{"600000", "600036"}));
    EXPECT_EQ(integrity(dbFile()), "ok");
  }
}

TEST_F(StockStoreTest, DatabaseLockedByAnotherProgram) {
  // lock is SQL that the other connection runs and leaves open; readable says whether the store
  // may still query meanwhile. BEGIN IMMEDIATE with an insert holds only a write lock, so readers
  // still see the committed rows. BEGIN EXCLUSIVE in rollback-journal mode shuts readers out as
  // well.
  struct Case {
    const char* name;
    const char* lock;
    bool readable;
  } cases[] = {
      {"write transaction under way",
       "BEGIN IMMEDIATE; INSERT INTO 股票 (股票代码) VALUES ('999999');", true},
      {"exclusive lock", "BEGIN EXCLUSIVE;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    createStandard({{"600000", "浦发银行"}, {"600036", "招商银行"}});
    StockStore store;
    open(store);
    RawDb other(dbFile());
    other.exec(c.lock);

    // Each of these waits out the short busy time-out, then gives up.
    EXPECT_FALSE(addStock(store, "000001", "平安银行"));
    // Moving within records already loaded does not touch the file, so it must succeed; that
    // leaves the lock as the only reason the delete fails.
    ASSERT_TRUE(store.moveTo(1));
    EXPECT_FALSE(store.deleteCurrent());
    EXPECT_EQ(store.queryAll(), c.readable);
    if (c.readable) {
      // What the file holds: not the other program's unfinished change.
      EXPECT_THAT(reloadColumn(store, "股票代码"), ElementsAre("600000", "600036"));
    }

    // Once the other connection rolls back, its 999999 row never appears. The same store then
    // writes again without reopening, and the added code comes third.
    other.exec("ROLLBACK");
    EXPECT_THAT(reloadColumn(store, "股票代码"), ElementsAre("600000", "600036"));
    EXPECT_TRUE(addStock(store, "000001", "平安银行"));
    EXPECT_THAT(reloadColumn(store, "股票代码"), ElementsAre("600000", "600036", "000001"));
  }
}

TEST_F(StockStoreTest, DatabaseRemovedOrReplacedWhileOpen) {
  createStandard({{"600000", "浦发银行"}, {"600036", "招商银行"}});
  StockStore store;
  open(store);

  // Removed (here: moved away): changes fail rather than go into a file that
  // is no longer db.mdb, and there is nothing to read.
  const std::filesystem::path kept = dir_.path() / "kept.mdb";
  // The file is renamed rather than deleted, so its row count afterwards proves that nothing
  // reached it through handles the store already held.
  std::filesystem::rename(dbFile(), kept);
  EXPECT_FALSE(addStock(store, "000001", "平安银行"));
  // moveFirst works on records loaded before the rename, so the failing delete is down to the file
  // being gone. The failed query then leaves the store at its end.
  ASSERT_TRUE(store.moveFirst());
  EXPECT_FALSE(store.deleteCurrent());
  EXPECT_FALSE(store.queryAll());
  EXPECT_TRUE(store.isAtEnd());
  EXPECT_FALSE(std::filesystem::exists(dbFile()));
  EXPECT_EQ(RawDb(kept).scalar("SELECT count(*) FROM 股票"), "2");

  // Put back (here: another file): a reload shows what it holds, and works on it.
  createStandard({{"000001", "平安银行"}});
  EXPECT_THAT(reloadColumn(store, "股票代码"), ElementsAre("000001"));
  EXPECT_TRUE(addStock(store, "000002", "万科A"));
  EXPECT_THAT(reloadColumn(store, "股票代码"), ElementsAre("000001", "000002"));

  // Replaced by a copy behind the snapshot's back: no change until a reload,
  // since positions of the old snapshot mean nothing in the new file.
  std::filesystem::copy_file(kept, dir_.path() / "copy.mdb");
  std::filesystem::rename(dir_.path() / "copy.mdb", dbFile());
  ASSERT_TRUE(store.moveFirst());
  EXPECT_FALSE(store.deleteCurrent());
  EXPECT_FALSE(addStock(store, "000003", "国华网安"));
  EXPECT_THAT(reloadColumn(store, "股票代码"), ElementsAre("600000", "600036"));
  ASSERT_TRUE(store.moveTo(0));
  EXPECT_TRUE(store.deleteCurrent());
  EXPECT_THAT(reloadColumn(store, "股票代码"), ElementsAre("600036"));
}

// Waits until the child has written one byte into the pipe.
bool awaitReady(int fd) {
  char byte = 0;
  // read gives 0 at end of file once no write end is open. A child that exits without writing
  // therefore makes this false instead of blocking, which is why callers close their own write end
  // first.
  return read(fd, &byte, 1) == 1;
}

TEST_F(StockStoreTest, ProcessKilledInsideAWriteLeavesTheDatabaseAsItWas) {
  // Each change rewrites more pages than a cache of two can hold. Adding inserts 3000 rows of 600
  // hex characters each; deleting removes every row whose id is not a multiple of 3, about two
  // thirds of the 2000.
  struct Case {
    const char* name;
    const char* change;
  } cases[] = {
      {"adding",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
       "INSERT INTO 股票 (股票代码, 股票名称) SELECT 'X' || i, hex(randomblob(300)) FROM n;"},
      {"deleting", "DELETE FROM 股票 WHERE id % 3 <> 0;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    createStandard();
    // Seeds codes 000001 to 002000 through printf('%06d', i), so the count and the first code
    // expected after recovery are known.
    RawDb(dbFile()).exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO 股票 (股票代码, 股票名称) SELECT printf('%06d', i), hex(randomblob(200)) "
        "FROM n;");
    // The file's bytes and its codes in order are taken before the change. The bytes are compared
    // while the child still holds its transaction, which shows whether uncommitted pages reached
    // the file.
    const std::string fileBefore = contents(dbFile());
    const std::string before = RawDb(dbFile()).scalar("SELECT group_concat(股票代码) FROM 股票");

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string path = dbFile().string();
    const std::string change = c.change;
    // The child uses SQLite directly, not the store. It runs the change inside a transaction it
    // never commits, signals through the pipe and then sleeps until killed, so the journal stays
    // in place.
    const pid_t pid = fork();
    if (pid == 0) {
      // A tiny page cache makes SQLite write changed pages into the file
      // before the commit: only the journal can undo them.
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
      sqlite3_exec(db, change.c_str(), nullptr, nullptr, nullptr);
      if (write(ready[1], "r", 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    ASSERT_TRUE(awaitReady(ready[0]));
    close(ready[0]);
    std::filesystem::path journal = dbFile();
    journal += "-journal";
    EXPECT_TRUE(std::filesystem::exists(journal));
    const bool spilled = contents(dbFile()) != fileBefore;
    // SIGKILL cannot be caught, so SQLite in the child gets no chance to roll back or remove its
    // journal. waitpid reaps the child before anything opens the file again.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(spilled) << "the killed transaction never touched the file";

    // The store is the first to open the file after the kill. It must see the 2000 seeded rows in
    // their old order, and afterwards the file must accept a new record.
    StockStore store;
    open(store);
    const auto codes = reloadColumn(store, "股票代码");
    ASSERT_EQ(codes.size(), 2000u);
    EXPECT_EQ(codes.front(), "000001");
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT group_concat(股票代码) FROM 股票"), before);
    EXPECT_FALSE(std::filesystem::exists(journal)) << "the first reader rolls the journal back";
    EXPECT_EQ(integrity(dbFile()), "ok");
    EXPECT_TRUE(addStock(store, "600000", "浦发银行"));
  }
}

TEST_F(StockStoreTest, ProcessKilledWhileAddingAndDeletingLeavesWholeRecords) {
  for (int delayMs : {20, 120, 400}) {
    SCOPED_TRACE(delayMs);
    createStandard();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const Text path = dbPath();
    const pid_t pid = fork();
    if (pid == 0) {
      // The child loops until killed. Each round queries and adds a record whose every field is
      // built from its code, and it signals after the first add only. Every third round (i = 2, 5,
      // 8, …) it deletes the record at position i % 2: 0 when i = 2, 1 when i = 5.
      StockStore store;
      if (!store.openDatabase(path, "") || !store.bindRecordSet()) _exit(1);
      for (int i = 0;; ++i) {
        const std::string code = std::to_string(100000 + i);
        store.queryAll();
        addStock(store, code, "名" + code, code, code, "交易所" + code);
        if (i == 0 && write(ready[1], "r", 1) != 1) _exit(1);
        if (i % 3 == 2 && store.queryAll() && store.moveTo(i % 2)) store.deleteCurrent();
      }
    }
    close(ready[1]);
    ASSERT_TRUE(awaitReady(ready[0]));
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    StockStore store;
    open(store);
    // Every surviving row must match the whole pattern built from its own code, so a record
    // holding only some of its fields would fail. id is a wildcard because deletions leave gaps.
    const auto rows = reload(store, standardFields());
    EXPECT_FALSE(rows.empty());
    for (const auto& row : rows) {
      const std::string& code = row[1];
      EXPECT_THAT(row, ElementsAre(::testing::_, code, "名" + code, code, code, "", "交易所" + code,
                                   "2017年5月13日9时5分3秒"));
    }
    EXPECT_EQ(integrity(dbFile()), "ok");
  }
}

TEST_F(StockStoreTest, TablesOfOtherShapesReadByTheirTypes) {
  // Each case is a table the store did not create. rows is what the eight standard fields read.
  // adds and deletesFirst say whether adding 000001 and deleting the first record succeed, and
  // afterAdd lists the codes after the add. The WITHOUT ROWID table has no rowid for id and lists
  // rows by key, so the added 000001 comes first and is the one deleted. The view takes neither
  // change.
  struct Case {
    const char* name;
    const char* schema;
    std::vector<std::vector<std::string>> rows;  // the eight standard fields
    bool adds;
    std::vector<std::string> afterAdd;  // 股票代码 of every row
    bool deletesFirst;
  } cases[] = {
      {"extra and missing columns",
       "CREATE TABLE 股票 (id INTEGER PRIMARY KEY, 股票代码 TEXT, 备注 MEMO, 图 BLOB, 量 GEOMETRY);"
       "INSERT INTO 股票 VALUES (1, '600000', '备注', x'00', 'x');",
       {{"1", "600000", "", "", "", "", "", ""}},
       true,
       {"600000", "000001"},
       true},
      {"columns of other types",
       "CREATE TABLE 股票 (id INTEGER PRIMARY KEY, 股票代码 INTEGER, 股票名称 VARCHAR(20), "
       "当前价格 DOUBLE, 监控价格 CURRENCY, 涨跌幅度 SINGLE, 交易所 CHAR(10), 最后操作时间 "
       "DATETIME);"
       "INSERT INTO 股票 VALUES (1, 600000, '浦发银行', 10.5, 11, NULL, '上海', "
       "42868.37850694444);",
       {{"1", "600000", "浦发银行", "10.50000000", "11", "", "上海", "2017-05-13 09:05:03"}},
       true,
       {"600000", "1"},  // the code "000001" is the integer 1 in this table
       true},
      {"columns without types",
       "CREATE TABLE 股票 (id, 股票代码, 股票名称, 当前价格);"
       "INSERT INTO 股票 VALUES (7, '600000', '浦发银行', 10.5);",
       {{"7", "600000", "浦发银行", "10.50000000", "", "", "", ""}},
       true,
       {"600000", "000001"},
       true},
      {"WITHOUT ROWID, ordered by its key",
       "CREATE TABLE 股票 (股票代码 TEXT PRIMARY KEY, 股票名称 TEXT) WITHOUT ROWID;"
       "INSERT INTO 股票 VALUES ('600000', '浦发银行'), ('000002', '万科A');",
       {{"", "000002", "万科A", "", "", "", "", ""},
        {"", "600000", "浦发银行", "", "", "", "", ""}},
       true,
       {"000001", "000002", "600000"},
       true},
      {"columns hiding the rowid's names",
       "CREATE TABLE 股票 (rowid TEXT, _rowid_ TEXT, 股票代码 TEXT);"
       "INSERT INTO 股票 VALUES ('a', 'b', '600000');",
       {{"", "600000", "", "", "", "", "", ""}},
       true,
       {"600000", "000001"},
       true},
      {"a view",
       "CREATE TABLE 自选 (代码 TEXT, 名称 TEXT);"
       "INSERT INTO 自选 VALUES ('600000', '浦发银行');"
       "CREATE VIEW 股票 AS SELECT rowid AS id, 代码 AS 股票代码, 名称 AS 股票名称 FROM 自选;",
       {{"1", "600000", "浦发银行", "", "", "", "", ""}},
       false,
       {"600000"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    createWith(c.schema);
    StockStore store;
    open(store);
    EXPECT_EQ(reload(store, standardFields()), c.rows);
    EXPECT_EQ(addStock(store, "000001", "平安银行"), c.adds);
    EXPECT_EQ(reloadColumn(store, "股票代码"), c.afterAdd);
    ASSERT_TRUE(store.moveTo(0));
    EXPECT_EQ(store.deleteCurrent(), c.deletesFirst);
    auto expected = c.afterAdd;
    if (c.deletesFirst) expected.erase(expected.begin());
    EXPECT_EQ(reloadColumn(store, "股票代码"), expected);
  }
}

}  // namespace
}  // namespace brindlow::testing
