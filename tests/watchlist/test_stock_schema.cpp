// A fresh db.mdb with the standard schema, from the library and from the
// brindlow-make-db tool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform_expectations.h"
#include "store_test_db.h"
#include "support_process.h"
#include "watchlist/stock_schema.h"

namespace brindlow::testing {
namespace {

using ::testing::ElementsAre;

// Counts the entries directly in the folder, without going into subfolders.
std::ptrdiff_t entries(const std::filesystem::path& folder) {
  return std::distance(std::filesystem::directory_iterator(folder),
                       std::filesystem::directory_iterator());
}

TEST_F(StockStoreTest, StandardDatabaseHasTheEightFieldsAndNumbersItsRecords) {
  ASSERT_TRUE(createStandardDatabase(dbFile().string()));
  RawDb db(dbFile());
  EXPECT_THAT(db.column("SELECT name || ' ' || type FROM pragma_table_info('股票')"),
              ElementsAre("id INTEGER", "股票代码 TEXT", "股票名称 TEXT", "当前价格 TEXT",
                          "监控价格 TEXT", "涨跌幅度 TEXT", "交易所 TEXT", "最后操作时间 TEXT"));
  EXPECT_EQ(db.scalar("SELECT count(*) FROM 股票"), "0");
  // Only db.mdb may be left in the folder.
  EXPECT_EQ(entries(dir_.path()), 1) << "no temporary file is left behind";

  // Ids are never used twice, not even the one of a deleted last record.
  StockStore store;
  open(store);
  ASSERT_TRUE(addStock(store, "600000", "浦发银行"));
  ASSERT_TRUE(addStock(store, "600036", "招商银行"));
  // Positions count from 0, so this deletes 招商银行 (id 2), the last record.
  ASSERT_TRUE(store.moveTo(1));
  ASSERT_TRUE(store.deleteCurrent());
  ASSERT_TRUE(addStock(store, "000001", "平安银行"));
  // The new record gets id 3, not the freed 2, because ids are never reused.
  EXPECT_THAT(reloadColumn(store, "id"), ElementsAre("1", "3"));
}

TEST_F(StockStoreTest, StandardDatabaseIsNeverMadeOverSomethingElse) {
  const std::filesystem::path file = dir_.path() / "db.mdb";
  // An existing file, a folder, a dangling symlink, a missing parent folder and an empty path must
  // each be refused.
  std::ofstream(file) << "keep me";
  std::filesystem::create_directory(dir_.path() / "folder");
  if (kUsersMakeSymlinks) {
    std::filesystem::create_symlink(dir_.path() / "nowhere", dir_.path() / "link");
  }

  EXPECT_FALSE(createStandardDatabase(file.string()));
  EXPECT_EQ(contents(file), "keep me");
  EXPECT_FALSE(createStandardDatabase((dir_.path() / "folder").string()));
  if (kUsersMakeSymlinks) {
    EXPECT_FALSE(createStandardDatabase((dir_.path() / "link").string()));
    // Creating through the dangling link must not create its target.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "nowhere"));
  }
  EXPECT_FALSE(createStandardDatabase((dir_.path() / "missing" / "db.mdb").string()));
  EXPECT_FALSE(createStandardDatabase(""));
  // Only the three entries made above remain: db.mdb, the folder and the link (two without the
  // link).
  EXPECT_EQ(entries(dir_.path()), kUsersMakeSymlinks ? 3 : 2);
}

#ifdef BRINDLOW_MAKE_DB
int runTool(const std::vector<std::string>& arguments) {
  // Returns the tool's exit status.
  return runProgram(BRINDLOW_MAKE_DB, arguments);
}

TEST_F(StockStoreTest, MakeDbToolCreatesAFreshDatabaseOnly) {
  const std::string path = dbFile().string();
  // Usage errors exit with 2: no path, an unknown option, or two paths. None of them creates the
  // file.
  EXPECT_EQ(runTool({}), 2);
  EXPECT_EQ(runTool({"--bogus", path}), 2);
  EXPECT_EQ(runTool({path, path}), 2);
  EXPECT_FALSE(std::filesystem::exists(dbFile()));

  EXPECT_EQ(runTool({path}), 0);
  StockStore store;
  open(store);
  ASSERT_TRUE(addStock(store, "600000", "浦发银行"));

  // An existing file is left as it is: an error, or with --if-missing a success.
  const std::string before = contents(dbFile());
  // A path that already exists gives exit status 1, but with --if-missing the status is 0; either
  // way the file keeps its bytes and the open store keeps its record.
  EXPECT_EQ(runTool({path}), 1);
  EXPECT_EQ(runTool({"--if-missing", path}), 0);
  EXPECT_EQ(contents(dbFile()), before);
  EXPECT_THAT(reloadColumn(store, "股票代码"), ElementsAre("600000"));

  const std::string other = (dir_.path() / "other.mdb").string();
  // With --if-missing and no file there, a fresh empty database is made.
  EXPECT_EQ(runTool({"--if-missing", other}), 0);
  EXPECT_EQ(RawDb(other).scalar("SELECT count(*) FROM 股票"), "0");
}
#endif

}  // namespace
}  // namespace brindlow::testing
