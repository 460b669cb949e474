/*
 * Test helpers for the stock store. RawDb reaches the SQLite file directly, to set up and check
 * data behind the store's back. reload, reloadColumn and addStock drive a StockStore through the
 * same call sequences the grid uses, with g and u converting between UTF-8 and the store's code
 * page. StockStoreTest ties these to a per-test TempDir: it creates db.mdb from the standard
 * schema or from given SQL, and open then binds a store to it. inChild runs a body in a forked
 * process, optionally as an unprivileged user.
 */
#include "store_test_db.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <iterator>

#include "shell/values/codepage.h"
#include "watchlist/stock_schema.h"

namespace brindlow::testing {

RawDb::RawDb(const std::filesystem::path& path) {
  // SQLite takes UTF-8 names on every platform.
  const std::u8string name = path.u8string();
  // Even on failure SQLite may return a handle that carries the error, which is why the message is
  // read from db_. The destructor closes the handle either way.
  if (sqlite3_open(reinterpret_cast<const char*>(name.c_str()), &db_) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
  }
  // A busy timeout of 0 makes a locked database fail at once with SQLITE_BUSY instead of waiting.
  sqlite3_busy_timeout(db_, 0);
}

RawDb::~RawDb() { sqlite3_close_v2(db_); }

void RawDb::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error ? error : "?");
  }
  // sqlite3_free accepts null, so it runs whether or not a message was produced.
  sqlite3_free(error);
}

int RawDb::tryExec(const std::string& sql) {
  // No message is requested, so there is nothing to free; the caller compares the result code.
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

std::vector<std::string> RawDb::column(const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    return out;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // A NULL value gives a null pointer, which becomes the text NULL. Only column 0 is read.
    out.push_back(text ? text : "NULL");
  }
  sqlite3_finalize(statement);
  return out;
}

std::string RawDb::scalar(const std::string& sql) {
  std::vector<std::string> values = column(sql);
  // A query with no rows gives the marker <no row>, which differs from both an empty string and
  // NULL.
  return values.empty() ? "<no row>" : values.front();
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#ifdef _WIN32
// No fork, and no root whose rights to drop: the body runs here.
int inChild(const std::function<int()>& body, bool) { return body(); }

// Tried, not read from the attributes: under Wine as root a read-only file
// opens for writing all the same.
bool writable(const std::filesystem::path& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}
#else
int inChild(const std::function<int()>& body, bool unprivileged) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The identity is dropped only under root, group first, because after setuid the group could
    // no longer be changed. A failed drop exits with 100 without running body.
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by signal 9, for example, reports 209.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// access checks the real user's rights.
bool writable(const std::filesystem::path& file) { return access(file.c_str(), W_OK) == 0; }
#endif

Text g(const std::string& utf8) { return utf8ToGbk(utf8); }
std::string u(const Text& gbk) { return gbkToUtf8(gbk); }

std::vector<Text> standardFields() {
  std::vector<Text> fields;
  for (std::string_view field : kStockFields) fields.push_back(g(std::string(field)));
  return fields;
}

std::vector<std::vector<std::string>> reload(StockStore& store, const std::vector<Text>& fields) {
  std::vector<std::vector<std::string>> rows;
  store.queryAll();
  store.moveFirst();
  // Bounded, so that a cursor that never reaches the end fails the test.
  for (int guard = 0; !store.isAtEnd() && guard < 100000; ++guard) {
    std::vector<std::string> row;
    for (const Text& field : fields) {
      // Seeded with stale, so that a readText that leaves value untouched shows as stale rather
      // than as the previous field's text.
      Text value = "stale";
      store.readText(field, value);
      row.push_back(u(value));
    }
    rows.push_back(std::move(row));
    store.moveNext();
  }
  return rows;
}

std::vector<std::string> reloadColumn(StockStore& store, const std::string& utf8Field) {
  std::vector<std::string> values;
  // With a single field requested, each row holds exactly one value.
  for (auto& row : reload(store, {g(utf8Field)})) values.push_back(row.front());
  return values;
}

bool addStock(StockStore& store, const std::string& code, const std::string& name,
              const std::string& current, const std::string& watched, const std::string& exchange,
              const std::string& time) {
  store.addNew();
  store.writeText(g("股票代码"), g(code));
  store.writeText(g("股票名称"), g(name));
  store.writeText(g("当前价格"), g(current));
  store.writeText(g("监控价格"), g(watched));
  store.writeText(g("交易所"), g(exchange));
  store.writeText(g("最后操作时间"), g(time));
  // The six writes go to the pending new row, and the result comes from saveRecord alone.
  return store.saveRecord();
}

void StockStoreTest::createStandard(const std::vector<std::pair<std::string, std::string>>& rows) {
  // The old file is removed first so that the schema is made on a new file; removing a missing
  // file is not an error.
  std::filesystem::remove(dbFile());
  ASSERT_TRUE(createStandardDatabase(dbFile().string()));
  RawDb db(dbFile());
  for (const auto& [code, name] : rows) {
    // Codes and names are spliced into the SQL as given, so they must not contain a single quote.
    db.exec("INSERT INTO 股票 (股票代码, 股票名称) VALUES ('" + code + "', '" + name + "')");
  }
}

void StockStoreTest::createWith(const std::string& sql) {
  std::filesystem::remove(dbFile());
  RawDb db(dbFile());
  db.exec(sql);
}

void StockStoreTest::open(StockStore& store) {
  // ASSERT_TRUE returns only from this helper, not from the calling test, so a caller that must
  // stop checks HasFatalFailure.
  ASSERT_TRUE(store.openDatabase(dbPath(), ""));
  ASSERT_TRUE(store.bindRecordSet());
  ASSERT_TRUE(store.queryAll());
}

}  // namespace brindlow::testing
