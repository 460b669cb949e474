// The store's SQLite layer: transactions undone unless committed, bound
// parameters stored as given, failures read off the connection.

#include "watchlist/stock_store_sqlite.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "store_test_db.h"

namespace brindlow::testing {
namespace {

using store::Connection;
using store::StoredValue;
using store::Transaction;

// Every test here gets a one-column table t with no declared type and a read-write connection. Its
// busy time-out is zero, so a lock held elsewhere fails at once instead of waiting.
class StoreSqliteTest : public StockStoreTest {
 protected:
  void SetUp() override {
    createWith("CREATE TABLE t (v)");
    StoreError error;
    ASSERT_TRUE(db_.open(dbFile().string(), SQLITE_OPEN_READWRITE, error)) << error.message;
    sqlite3_busy_timeout(db_.get(), 0);
  }

  // True only when preparing, binding ?1 and a single step all succeed; SQLITE_DONE is what a
  // finished INSERT step returns.
  bool insert(const StoredValue& value) {
    store::Statement statement = db_.prepare("INSERT INTO t (v) VALUES (?1)");
    return statement && statement.bind(1, value) && statement.step() == SQLITE_DONE;
  }

  // quote() writes each value as an SQL literal, and the separate RawDb connection sees only what
  // was committed.
  std::string rows() { return RawDb(dbFile()).scalar("SELECT group_concat(quote(v), ' ') FROM t"); }

  Connection db_;
};

TEST_F(StoreSqliteTest, TransactionIsUndoneUnlessCommitted) {
  {
    Transaction transaction(db_);
    ASSERT_TRUE(transaction.active());
    ASSERT_TRUE(insert(StoredValue::ofInteger(1)));
  }
  EXPECT_EQ(rows(), "NULL");  // group_concat of no rows
  {
    Transaction transaction(db_);
    ASSERT_TRUE(insert(StoredValue::ofInteger(2)));
    EXPECT_TRUE(transaction.commit());
    EXPECT_FALSE(transaction.commit()) << "committed once only";
  }
  EXPECT_EQ(rows(), "2");

  // Another program's write lock: the transaction does not begin, and the
  // connection says why.
  RawDb other(dbFile());
  other.exec("BEGIN IMMEDIATE");
  Transaction refused(db_);
  EXPECT_FALSE(refused.active());
  const StoreError error = db_.error("insert");
  // Only the low byte, SQLite's primary result code, is compared, so an extended busy code still
  // counts.
  EXPECT_EQ(error.code & 0xff, SQLITE_BUSY);
  EXPECT_EQ(error.message, "database is locked");
  EXPECT_EQ(error.operation, "insert");
  other.exec("ROLLBACK");
}

TEST_F(StoreSqliteTest, ParametersAreStoredAsGiven) {
  // The text looks like SQL but is bound as a parameter, so it is stored as one value and t still
  // exists afterwards.
  ASSERT_TRUE(insert(StoredValue::ofText("'); DROP TABLE t; --")));
  ASSERT_TRUE(insert(StoredValue::ofText("浦发银行")));
  ASSERT_TRUE(insert(StoredValue::ofReal(12.5)));
  // The explicit length 2 keeps the NUL byte, where a plain C string would end.
  ASSERT_TRUE(insert(StoredValue::ofBlob(std::string("\0\xff", 2))));
  ASSERT_TRUE(insert(StoredValue()));
  EXPECT_EQ(rows(), "'''); DROP TABLE t; --' '浦发银行' 12.5 X'00FF' NULL");

  store::Statement select = db_.prepare("SELECT v FROM t ORDER BY rowid");
  ASSERT_TRUE(select);
  std::vector<StoredValue> values;
  while (select.step() == SQLITE_ROW) values.push_back(select.value(0, true));
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[1], StoredValue::ofText("浦发银行"));
  EXPECT_EQ(values[3], StoredValue::ofBlob(std::string("\0\xff", 2)));
  EXPECT_EQ(values[4], StoredValue());

  EXPECT_FALSE(db_.prepare("SELECT x FROM nowhere"));
  EXPECT_EQ(db_.error("query").message, "no such table: nowhere");
  // quotedName doubles an embedded double quote and wraps the name in double quotes: a"b becomes
  // "a""b".
  EXPECT_EQ(store::quotedName("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace brindlow::testing
