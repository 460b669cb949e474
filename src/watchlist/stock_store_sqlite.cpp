/*
 * Wraps SQLite's C handles in move-only owners: Connection owns a database handle and closes it,
 * Statement owns a compiled statement and finalizes it, and Transaction starts a write transaction
 * on a Connection and rolls it back on destruction unless commit succeeded. Callers prepare a
 * Statement through Connection::prepare, bind parameters, step it and read columns as Storage or
 * StoredValue. A moved-from object holds a null handle, and SQLite's close and finalize calls do
 * nothing for null, so destroying it is harmless. Errors are read back from the connection through
 * Connection::error.
 */
#include "watchlist/stock_store_sqlite.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace brindlow::store {

namespace {

// SQLITE_TRANSIENT without its C cast: SQLite copies the bytes before the
// bind returns.
const sqlite3_destructor_type kCopy =
    reinterpret_cast<sqlite3_destructor_type>(static_cast<std::intptr_t>(-1));

// SQLite takes byte lengths as int, and a larger size would wrap when cast, so prepare and the
// text and blob binds refuse it before calling SQLite.
bool fitsInt(std::size_t size) {
  return size <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

}  // namespace

// Doubles each embedded quote and wraps the result in double quotes: a"b becomes "a""b"; an empty
// identifier gives a bare pair of quotes.
std::string quotedName(std::string_view identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

// ---------------------------------------------------------------- Connection

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // The self-move guard matters: without it close() would drop the handle that the next line then
  // takes from itself, leaving null.
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

bool Connection::open(const std::string& utf8Path, int flags, StoreError& error) {
  // Closing first means a second open on the same object does not leak the earlier handle.
  close();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(utf8Path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite hands out a handle even then, for its message.
    error = StoreError{db ? sqlite3_extended_errcode(db) : rc,
                       db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), "open"};
    // sqlite3_close_v2 accepts null, so this runs whether or not SQLite handed back a handle.
    sqlite3_close_v2(db);
    return false;
  }
  db_ = db;
  return true;
}

void Connection::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Connection::execute(const char* sql) {
  // False both when closed and when any statement in the SQL fails; the message stays on the
  // connection for error().
  return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement Connection::prepare(std::string_view sql) {
  if (!db_ || !fitsInt(sql.size())) return Statement();
  sqlite3_stmt* raw = nullptr;
  // The explicit byte length lets a string_view without a terminating zero compile; with no tail
  // pointer, only the first statement is compiled and any further text is ignored.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    return Statement();
  }
  return Statement(raw);
}

std::int64_t Connection::lastInsertRowid() const {
  return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

// Rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
std::int64_t Connection::changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

StoreError Connection::error(std::string_view operation) const {
  // With no handle the result still carries a code and the operation, so callers never get an
  // empty operation from here.
  if (!db_) return StoreError{SQLITE_MISUSE, "no connection", std::string(operation)};
  return StoreError{sqlite3_extended_errcode(db_), sqlite3_errmsg(db_), std::string(operation)};
}

// ---------------------------------------------------------------- Statement

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is finalized before the other one is taken over.
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

bool Statement::bind(int index, const StoredValue& value) {
  switch (value.storage) {
    case Storage::Integer:
      return bindInteger(index, value.integer);
    case Storage::Real:
      return sqlite3_bind_double(statement_, index, value.real) == SQLITE_OK;
    case Storage::Text:
      return bindText(index, value.bytes);
    case Storage::Blob:
      return fitsInt(value.bytes.size()) &&
             sqlite3_bind_blob(statement_, index, value.bytes.data(),
                               static_cast<int>(value.bytes.size()), kCopy) == SQLITE_OK;
    case Storage::Null:
      break;
  }
  // Null, and any storage value the switch does not return for, binds SQL NULL.
  return sqlite3_bind_null(statement_, index) == SQLITE_OK;
}

bool Statement::bindText(int index, std::string_view utf8) {
  return fitsInt(utf8.size()) &&
         sqlite3_bind_text(statement_, index, utf8.data(), static_cast<int>(utf8.size()), kCopy) ==
             SQLITE_OK;
}

bool Statement::bindInteger(int index, std::int64_t value) {
  return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

// An empty Statement gives SQLITE_MISUSE instead of reaching SQLite with a null pointer.
int Statement::step() { return statement_ ? sqlite3_step(statement_) : SQLITE_MISUSE; }

int Statement::columnCount() const { return sqlite3_column_count(statement_); }

std::string Statement::columnName(int column) const {
  const char* name = sqlite3_column_name(statement_, column);
  return name ? name : "";
}

std::string Statement::declaredType(int column) const {
  const char* type = sqlite3_column_decltype(statement_, column);
  return type ? type : "";
}

Storage Statement::storage(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
      return Storage::Integer;
    case SQLITE_FLOAT:
      return Storage::Real;
    case SQLITE_TEXT:
      return Storage::Text;
    case SQLITE_BLOB:
      return Storage::Blob;
    default:
      return Storage::Null;
  }
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string_view Statement::text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (!text) return {};
  const std::string_view view(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  // SQLite texts may hold zero bytes; the view is cut at the first one, so stored "ab\0cd" reads
  // as "ab".
  return view.substr(0, view.find('\0'));
}

// The storage class is read before any conversion call, so it reflects the stored value and not a
// converted one.
StoredValue Statement::value(int column, bool withBlobBytes) const {
  switch (storage(column)) {
    case Storage::Integer:
      return StoredValue::ofInteger(sqlite3_column_int64(statement_, column));
    case Storage::Real:
      return StoredValue::ofReal(sqlite3_column_double(statement_, column));
    case Storage::Text:
      return StoredValue::ofText(std::string(text(column)));
    case Storage::Blob: {
      std::string bytes;
      // Without withBlobBytes a blob still comes back as Blob storage with no bytes, so callers
      // learn the class without the copy; a zero-length blob gives a null pointer, hence the
      // check.
      if (withBlobBytes) {
        const void* data = sqlite3_column_blob(statement_, column);
        if (data) {
          bytes.assign(static_cast<const char*>(data),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
        }
      }
      return StoredValue::ofBlob(std::move(bytes));
    }
    case Storage::Null:
      break;
  }
  return StoredValue();
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Connection& db) : db_(db), active_(db.execute("BEGIN IMMEDIATE")) {}

Transaction::~Transaction() {
  // Rolls back only while commit has not succeeded, the connection is open and SQLite still has a
  // transaction open; if SQLite has already ended it, a ROLLBACK would just fail.
  if (active_ && db_.get() && sqlite3_get_autocommit(db_.get()) == 0) db_.execute("ROLLBACK");
}

bool Transaction::commit() {
  // active_ is cleared only after COMMIT succeeds; when COMMIT fails, for example on a busy file,
  // the destructor still rolls back.
  if (!active_ || !db_.execute("COMMIT")) return false;
  active_ = false;
  return true;
}

}  // namespace brindlow::store
