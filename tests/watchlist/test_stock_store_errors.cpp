// Why the store failed (lastError), files that are not sound databases, and
// tables whose column types only SQLite's affinity rules read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <random>

#include "platform_expectations.h"
#include "store_test_db.h"

namespace brindlow::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

int primary(int code) { return code & 0xff; }

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes from a fixed seed, so that a failure can be reproduced.
std::string garbage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

class StockStoreFileTest : public StockStoreTest {
 protected:
  // The standard db.mdb with 300 records; its bytes.
  std::string makeSoundFile() {
    createStandard();
    RawDb(dbFile()).exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO 股票 (股票代码, 股票名称, 当前价格, 监控价格, 交易所, 最后操作时间) "
        "SELECT printf('%06d', i), '股票' || i, '10.5', '11', '上海证券交易所', "
        "'2017年5月13日9时5分3秒' FROM n;");
    return contents(dbFile());
  }
};

TEST_F(StockStoreFileTest, FileThatIsNoSoundDatabaseIsRefusedAndLeftUntouched) {
  const std::string sound = makeSoundFile();
  const std::size_t pageSize = 4096;
  ASSERT_EQ(RawDb(dbFile()).scalar("PRAGMA page_size"), std::to_string(pageSize));
  const std::size_t pages = sound.size() / pageSize;
  ASSERT_GE(pages, 6u);

  std::string damaged = sound;  // its last two pages, table rows, overwritten
  damaged.replace((pages - 2) * pageSize, 2 * pageSize, garbage(2 * pageSize, 1));
  std::string badHeader = sound;  // one byte of the magic changed
  badHeader[0] = 's';

  struct Case {
    const char* name;
    std::string bytes;
    const char* operation;
    int code;
  } cases[] = {
      {"empty file (a failed copy)", "", "not a database file", SQLITE_NOTADB},
      {"only the magic", std::string("SQLite format 3\0", 16), "not a database file",
       SQLITE_NOTADB},
      {"cut inside the header", sound.substr(0, 99), "not a database file", SQLITE_NOTADB},
      {"another header", badHeader, "not a database file", SQLITE_NOTADB},
      {"text", "股票代码,股票名称\n600000,浦发银行\n", "not a database file", SQLITE_NOTADB},
      {"garbage", garbage(8192, 2), "not a database file", SQLITE_NOTADB},
      {"two damaged pages", damaged, "quick check", SQLITE_CORRUPT},
      // Its schema already says it is damaged.
      {"truncated copy", sound.substr(0, sound.size() / 2 + 123), "open", SQLITE_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_.path() / "db.mdb");
    writeFile(dbFile(), c.bytes);

    StockStore store;
    EXPECT_FALSE(store.openDatabase(dbPath(), ""));
    EXPECT_EQ(store.lastError().operation, c.operation);
    EXPECT_EQ(primary(store.lastError().code), c.code) << store.lastError().message;
    EXPECT_FALSE(store.lastError().message.empty());
    // As the grid goes on after the message: nothing to show, nothing stored.
    store.bindRecordSet();
    EXPECT_FALSE(store.queryAll());
    EXPECT_TRUE(store.isAtEnd());
    EXPECT_FALSE(addStock(store, "000001", "平安银行"));
    EXPECT_FALSE(store.moveTo(0));
    EXPECT_FALSE(store.deleteCurrent());

    EXPECT_TRUE(contents(dbFile()) == c.bytes) << "the file was written to";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1)
        << "a journal or another file was left beside it";
  }

  // The sound file itself opens and shows every record.
  writeFile(dbFile(), sound);
  StockStore store;
  open(store);
  EXPECT_EQ(store.lastError().operation, "");
  EXPECT_EQ(reloadColumn(store, "股票代码").size(), 300u);
}

TEST_F(StockStoreFileTest, FileDamagedWhileOpenIsNotReadNorWritten) {
  if (!kOpenFilesCanBeRemoved) GTEST_SKIP() << "a file held open cannot be replaced here";
  const std::string sound = makeSoundFile();
  StockStore store;
  open(store);
  ASSERT_EQ(reloadColumn(store, "股票代码").size(), 300u);

  // Replaced behind the store's back by a cut-short copy.
  const std::string cut = sound.substr(0, sound.size() / 2);
  writeFile(dir_.path() / "cut.mdb", cut);
  std::filesystem::rename(dir_.path() / "cut.mdb", dbFile());
  EXPECT_FALSE(store.queryAll());
  EXPECT_EQ(primary(store.lastError().code), SQLITE_CORRUPT);
  EXPECT_TRUE(store.isAtEnd());
  EXPECT_FALSE(addStock(store, "000001", "平安银行"));
  EXPECT_TRUE(contents(dbFile()) == cut) << "the file was written to";

  // A sound file again: the store takes it up.
  writeFile(dir_.path() / "sound.mdb", sound);
  std::filesystem::rename(dir_.path() / "sound.mdb", dbFile());
  EXPECT_EQ(reloadColumn(store, "股票代码").size(), 300u);
  EXPECT_EQ(store.lastError().operation, "");
}

TEST_F(StockStoreTest, LastErrorTellsMissingLockedAndRefusedApart) {
  // Missing file.
  StockStore missing;
  EXPECT_FALSE(missing.openDatabase(g((dir_.path() / "none.mdb").string()), ""));
  EXPECT_EQ(missing.lastError().operation, "open");
  EXPECT_EQ(primary(missing.lastError().code), SQLITE_CANTOPEN);
  EXPECT_THAT(missing.lastError().message, HasSubstr("No such file"));

  createWith(
      "CREATE TABLE 股票 (id INTEGER PRIMARY KEY AUTOINCREMENT, 股票代码 TEXT UNIQUE, "
      "股票名称 TEXT, 当前价格 TEXT, 监控价格 TEXT, 涨跌幅度 TEXT, 交易所 TEXT NOT NULL, "
      "最后操作时间 TEXT);"
      "INSERT INTO 股票 (股票代码, 股票名称, 交易所) VALUES ('600000', '浦发银行', '上海');");
  StockStore store;
  open(store);
  EXPECT_EQ(store.lastError().operation, "");

  // Refused by the table: SQLite's message names the constraint.
  EXPECT_FALSE(addStock(store, "600000", "浦发", "10", "11", "上海"));
  EXPECT_EQ(store.lastError().operation, "insert");
  EXPECT_EQ(store.lastError().code, SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(store.lastError().message, "UNIQUE constraint failed: 股票.股票代码");
  EXPECT_FALSE(addStock(store, "600036", "招商银行", "10", "11", ""));
  EXPECT_EQ(store.lastError().code, SQLITE_CONSTRAINT_NOTNULL);
  EXPECT_EQ(store.lastError().message, "NOT NULL constraint failed: 股票.交易所");

  // Locked by another program.
  {
    RawDb other(dbFile());
    other.exec("BEGIN IMMEDIATE;");
    EXPECT_FALSE(addStock(store, "600036", "招商银行", "10", "11", "上海"));
    EXPECT_EQ(store.lastError().operation, "insert");
    EXPECT_EQ(primary(store.lastError().code), SQLITE_BUSY);
    EXPECT_EQ(store.lastError().message, "database is locked");
    ASSERT_TRUE(store.moveTo(0));
    EXPECT_FALSE(store.deleteCurrent());
    EXPECT_EQ(store.lastError().operation, "delete");
    EXPECT_EQ(primary(store.lastError().code), SQLITE_BUSY);
    // The delete command's saveRecord, with nothing pending, keeps the reason.
    EXPECT_TRUE(store.saveRecord());
    EXPECT_EQ(store.lastError().operation, "delete");
    // Moves and reads never reach the file: the reason stays.
    store.moveNext();
    Text value;
    store.readText(g("股票价格"), value);
    EXPECT_EQ(store.lastError().operation, "delete");
    other.exec("ROLLBACK;");
  }

  // The next operation that reaches the file clears it.
  EXPECT_TRUE(store.queryAll());
  EXPECT_EQ(store.lastError().operation, "");
  EXPECT_TRUE(addStock(store, "600036", "招商银行", "10", "11", "上海"));
  EXPECT_EQ(store.lastError().operation, "");

  // The store's own refusals have no SQLite code but still a reason.
  ASSERT_TRUE(store.moveTo(-1));
  EXPECT_FALSE(store.deleteCurrent());
  EXPECT_EQ(store.lastError().operation, "delete");
  EXPECT_EQ(store.lastError().code, 0);
  EXPECT_EQ(store.lastError().message, "no current record");

  // A database without the table, made where the open one was.
  if (!kOpenFilesCanBeRemoved) GTEST_SKIP() << "a file held open cannot be replaced here";
  createWith("CREATE TABLE 自选 (股票代码 TEXT)");
  StockStore noTable;
  ASSERT_TRUE(noTable.openDatabase(dbPath(), ""));
  noTable.bindRecordSet();
  EXPECT_FALSE(noTable.queryAll());
  EXPECT_EQ(noTable.lastError().operation, "query");
  EXPECT_EQ(noTable.lastError().message, "no such table: 股票");
}

TEST_F(StockStoreTest, LastErrorOfAWriteToAWriteProtectedFile) {
  createStandard({{"600000", "浦发银行"}});
  std::filesystem::permissions(dbFile(), std::filesystem::perms(0444));
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
  const Text path = dbPath();
  // The child reports what it found in its exit status.
  const int result = inChild(
      [&] {
        if (writable(dbFile())) return 99;  // nothing can write-protect here
        StockStore store;
        if (!store.openDatabase(path, "") || !store.bindRecordSet() || !store.queryAll()) return 1;
        if (addStock(store, "000001", "平安银行")) return 2;
        if (store.lastError().operation != "insert") return 3;
        return primary(store.lastError().code);
      },
      true);
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0700));
  std::filesystem::permissions(dbFile(), std::filesystem::perms(0644));
  if (result == 99) GTEST_SKIP() << "cannot write-protect files here";
  EXPECT_EQ(result, SQLITE_READONLY);
}

TEST_F(StockStoreTest, ColumnTypesOfOtherToolsReadByTheirAffinity) {
  // db.mdb as another tool makes it, with types SQLite reads by affinity.
  createWith(
      "CREATE TABLE 股票 (id INTEGER PRIMARY KEY, 股票代码 VARCHAR2(10), "
      "股票名称 NATIONAL VARCHAR(20), 当前价格 DOUBLE UNSIGNED, 监控价格 MONEY_AMOUNT, "
      "涨跌幅度 INTEGER UNSIGNED, 交易所 NVARCHAR2(40), 最后操作时间 TINYTEXT, 图 LONGBLOB);"
      "INSERT INTO 股票 VALUES (1, '600000', '浦发银行', 10.5, 11, 3, '上海证券交易所', "
      "'2017年5月13日9时5分3秒', x'00');"
      "INSERT INTO 股票 VALUES (2, '600036', '招商银行', 'n/a', 'n/a', 'n/a', NULL, NULL, 'a');");
  auto fields = standardFields();
  fields.push_back(g("图"));
  StockStore store;
  open(store);
  EXPECT_EQ(reload(store, fields),
            (std::vector<std::vector<std::string>>{
                {"1", "600000", "浦发银行", "10.50000000", "11.00000000", "3", "上海证券交易所",
                 "2017年5月13日9时5分3秒", "[BLOB]"},
                {"2", "600036", "招商银行", "UN_KNOW", "UN_KNOW", "UN_KNOW", "", "", "UN_KNOW"}}));

  // Add writes texts; SQLite stores them by the same affinity.
  ASSERT_TRUE(addStock(store, "000001", "平安银行", "12.3", "13", "深圳证券交易所"));
  EXPECT_THAT(reload(store, fields).back(),
              ElementsAre("3", "000001", "平安银行", "12.30000000", "13.00000000", "",
                          "深圳证券交易所", "2017年5月13日9时5分3秒", ""));
  EXPECT_EQ(RawDb(dbFile()).scalar("SELECT typeof(当前价格) || typeof(监控价格) || "
                                   "typeof(股票代码) FROM 股票 WHERE id = 3"),
            "realintegertext");
}

}  // namespace
}  // namespace brindlow::testing
