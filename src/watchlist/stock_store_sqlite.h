#pragma once
// The store's hold on SQLite: a connection closed when it goes, statements
// finalized when they go and fed through bound parameters only, and a write
// transaction rolled back unless committed. Names and texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "watchlist/stock_store_error.h"
#include "watchlist/stock_store_values.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brindlow::store {

// An identifier quoted for SQL: "股票", "a""b".
std::string quotedName(std::string_view identifier);

class Statement;

class Connection {
 public:
  Connection() = default;
  ~Connection() { close(); }
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the file with sqlite3_open_v2's flags (SQLITE_OPEN_READWRITE ...).
  // On failure the connection stays closed and error says why.
  bool open(const std::string& utf8Path, int flags, StoreError& error);
  // sqlite3_close_v2: statements still alive keep the handle until they go.
  void close();
  bool isOpen() const { return db_ != nullptr; }
  sqlite3* get() const { return db_; }

  // Runs SQL without results.
  bool execute(const char* sql);
  // A statement, empty when it does not compile.
  Statement prepare(std::string_view sql);
  std::int64_t lastInsertRowid() const;
  std::int64_t changes() const;

  // SQLite's account of the last failure on this connection, with what the
  // store was doing: ask at once, since the next call replaces it.
  StoreError error(std::string_view operation) const;

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const { return statement_ != nullptr; }

  // Parameters count from 1. Texts and blobs are copied.
  bool bind(int index, const StoredValue& value);
  bool bindText(int index, std::string_view utf8);
  bool bindInteger(int index, std::int64_t value);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();

  // Columns of the result count from 0.
  int columnCount() const;
  // The column's name, and its declared type ("" for an expression).
  std::string columnName(int column) const;
  std::string declaredType(int column) const;
  Storage storage(int column) const;
  std::int64_t integer(int column) const;
  // A text column's UTF-8 up to its first zero byte, valid until the next
  // step; "" for NULL.
  std::string_view text(int column) const;
  // The value of the column; a blob's bytes only when asked for.
  StoredValue value(int column, bool withBlobBytes) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE takes the write lock up front, so a busy file fails here
// and not half-way. Anything not committed is rolled back when it goes.
class Transaction {
 public:
  explicit Transaction(Connection& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool active() const { return active_; }
  bool commit();

 private:
  Connection& db_;
  bool active_;
};

}  // namespace brindlow::store
