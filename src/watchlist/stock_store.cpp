/*
 * Implements StockStore over a private State that holds the SQLite connection, the absolute UTF-8
 * path, the identity of the file last opened and the record-set snapshot. Opening builds the
 * Jet-style connection string first, then resolves the path and opens the file through reopen.
 * Reads pass through readableFile, which reopens when the path now names another file. Writes pass
 * through writableFile, which refuses in that case, so an insert or delete only reaches the file
 * the snapshot came from. Moves and addNew first store any pending new record.
 */
#include "watchlist/stock_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "shell/values/codepage.h"
#include "watchlist/stock_store_file.h"
#include "watchlist/stock_store_records.h"
#include "watchlist/stock_store_sqlite.h"

namespace brindlow {

namespace {

constexpr char kConnectionPrefix[] = "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=";

}  // namespace

struct StockStore::State {
  // Connection.
  bool connected = false;  // openDatabase succeeded; db may be reopened on a replaced file
  store::Connection db;
  std::string path;  // absolute, UTF-8
  store::FileIdentity identity;
  bool bound = false;

  store::RecordSet records;

  // Checks that the path names a regular file before opening it, and records the identity only
  // after a successful open. If that second identity read fails, a value-initialized FileIdentity
  // is stored.
  bool reopen(StoreError& error) {
    db.close();
    if (!store::regularFileIdentity(path, error)) return false;
    if (!store::openSoundDatabase(db, path, kBusyTimeoutMs, error)) return false;
    StoreError ignored;
    identity = store::regularFileIdentity(path, ignored).value_or(store::FileIdentity{});
    return true;
  }

  // Before a read: the connection must be on the file the path names now; a
  // replaced file (a restored copy, say) is opened afresh, and checked.
  bool readableFile(StoreError& error) {
    if (!connected) {
      error = StoreError{0, "no database open", "query"};
      return false;
    }
    const auto now = store::regularFileIdentity(path, error);
    if (!now) return false;
    // A live connection on an unchanged file is reused. A closed connection or a changed file
    // leads to a fresh open.
    if (db.isOpen() && *now == identity) return true;
    return reopen(error);
  }

  // Before a write: the file must be the very one the snapshot came from.
  bool writableFile(std::string_view operation, StoreError& error) const {
    if (!connected || !db.isOpen()) {
      error = StoreError{0, "no database open", std::string(operation)};
      return false;
    }
    StoreError ignored;
    const auto now = store::regularFileIdentity(path, ignored);
    // Unlike a read, a changed file is not reopened here, because the pending record or the cursor
    // position belongs to the old snapshot.
    if (!now || *now != identity) {
      error = StoreError{0, "the database file was removed or replaced since the last query",
                         std::string(operation)};
      return false;
    }
    return true;
  }
};

StockStore::StockStore() : state_(std::make_unique<State>()) {}

StockStore::~StockStore() { closeConnection(); }

void StockStore::closeConnection() {
  state_->records.close();
  state_->db.close();
  state_->connected = false;
}

bool StockStore::openDatabase(const Text& path, const Text& password) {
  return openFile(path, password,
                  path.empty() ? std::filesystem::path() : store::pathFromUtf8(gbkToUtf8(path)));
}

bool StockStore::openDatabase(const std::filesystem::path& path, const Text& password) {
  return openFile(utf8ToGbk(store::utf8FromPath(path)), password, path);
}

bool StockStore::openFile(const Text& shownPath, const Text& password,
                          const std::filesystem::path& file) {
  // The connection string is rebuilt before any check, so it shows the latest request even when
  // the open then fails.
  connectionString_ = kConnectionPrefix + shownPath;
  if (!password.empty()) connectionString_ += ";Jet OLEDB:Database Password=" + password + ";";
  closeConnection();
  lastError_ = {};
  if (file.empty()) {
    lastError_ = StoreError{SQLITE_CANTOPEN, "unable to open database file: no file name", "open"};
    return false;
  }

  State& s = *state_;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) {
    lastError_ =
        StoreError{SQLITE_CANTOPEN, "unable to open database file: " + error.message(), "open"};
    return false;
  }
  // An absolute path also keeps SQLite from reading "file:..." as a URI.
  s.path = store::utf8FromPath(absolute);
  // closeConnection has already cleared connected, so a failed open leaves the store without a
  // connection.
  if (!s.reopen(lastError_)) return false;
  s.connected = true;
  return true;
}

bool StockStore::bindRecordSet() {
  state_->bound = true;
  return true;
}

bool StockStore::queryAll() {
  State& s = *state_;
  lastError_ = {};
  if (!s.bound) {
    lastError_ = StoreError{0, "the record set is not bound to the connection", "query"};
    return false;
  }
  // Closing the old snapshot first drops any pending record, and a failed read then leaves no
  // snapshot behind.
  s.records.close();
  return s.readableFile(lastError_) && s.records.query(s.db, lastError_);
}

// Leaving a pending new record stores it, as a record set does on a move.
bool StockStore::leavePendingRecord() { return !state_->records.hasPending() || saveRecord(); }

// If storing a pending record fails, the move is not made.
bool StockStore::moveFirst() { return leavePendingRecord() && state_->records.moveFirst(); }

bool StockStore::moveNext() { return leavePendingRecord() && state_->records.moveNext(); }

bool StockStore::isAtEnd() {
  const store::RecordSet& records = state_->records;
  return !records.isOpen() || records.pastLast();
}

bool StockStore::readText(const Text& field, Text& value) {
  return state_->records.read(field, value);
}

bool StockStore::addNew() {
  if (!state_->records.isOpen() || !leavePendingRecord()) return false;
  state_->records.addNew();
  return true;
}

bool StockStore::writeText(const Text& field, const Text& value) {
  return state_->records.isOpen() && state_->records.write(field, value);
}

bool StockStore::saveRecord() {
  State& s = *state_;
  if (!s.records.isOpen()) return false;
  if (!s.records.hasPending()) return true;  // nothing to store
  lastError_ = {};
  if (s.writableFile("insert", lastError_) && s.records.insertPending(s.db, lastError_)) {
    return true;
  }
  // Without this discard, every later move or addNew would run leavePendingRecord and retry the
  // same failing insert.
  s.records.discardPending();
  return false;
}

bool StockStore::moveTo(Integer position) {
  return leavePendingRecord() && state_->records.moveTo(position);
}

bool StockStore::deleteCurrent() {
  State& s = *state_;
  lastError_ = {};
  // deletable is checked first, so a missing current record is reported without touching the file.
  return s.records.deletable(lastError_) && s.writableFile("delete", lastError_) &&
         s.records.deleteCurrent(s.db, lastError_);
}

}  // namespace brindlow
