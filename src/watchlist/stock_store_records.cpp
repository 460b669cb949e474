#include "watchlist/stock_store_records.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "shell/values/codepage.h"
#include "watchlist/stock_schema.h"
#include "watchlist/stock_store_parse.h"

namespace brindlow::store {

namespace {

struct TableInfoRow {
  std::string name;
  bool notNull;
  std::int64_t primaryKey;
  bool generated;
};

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

const std::string& tableName() {
  static const std::string name = quotedName(kStockTable);
  return name;
}

std::optional<std::vector<TableInfoRow>> tableInfo(Connection& db, StoreError& error) {
  Statement statement =
      db.prepare("SELECT name, \"notnull\", pk, hidden FROM pragma_table_xinfo(?1)");
  // The table name is bound as a parameter, not spliced into the SQL text.
  if (!statement || !statement.bindText(1, kStockTable)) {
    error = db.error("query");
    return std::nullopt;
  }
  std::vector<TableInfoRow> rows;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    const std::int64_t hidden = statement.integer(3);
    rows.push_back({std::string(statement.text(0)), statement.integer(1) != 0, statement.integer(2),
                    hidden == 2 || hidden == 3});
  }
  if (rc != SQLITE_DONE) {
    error = db.error("query");
    return std::nullopt;
  }
  if (rows.empty()) {
    error = StoreError{SQLITE_ERROR, "no such table: " + std::string(kStockTable), "query"};
    return std::nullopt;
  }
  return rows;
}

bool isView(Connection& db) {
  Statement statement =
      db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE");
  return statement && statement.bindText(1, kStockTable) && statement.step() == SQLITE_ROW;
}

KeyPlan keyPlanOf(Connection& db, const std::vector<TableInfoRow>& info) {
  // A view has no rowid and no primary key, so its plan is empty and none of its records can be
  // deleted.
  if (isView(db)) return {};
  // The first rowid name that no real column shadows is used. A column named _rowid_ makes it try
  // rowid next.
  for (const char* alias : {"_rowid_", "rowid", "oid"}) {
    bool taken = false;
    for (const TableInfoRow& row : info) taken = taken || equalsIgnoringAsciiCase(row.name, alias);
    if (taken) continue;
    // Fails for a WITHOUT ROWID table.
    if (db.prepare(std::string("SELECT ") + alias + " FROM " + tableName())) {
      return KeyPlan{{alias}, true};
    }
    // If the unshadowed alias fails to prepare, the table has no rowid at all, so the remaining
    // aliases are not tried.
    break;
  }
  std::vector<std::pair<std::int64_t, std::string>> keyColumns;
  for (const TableInfoRow& row : info) {
    if (row.primaryKey > 0) keyColumns.emplace_back(row.primaryKey, quotedName(row.name));
  }
  // Sorting by key position puts the columns in primary-key order: PRIMARY KEY(b, a) gives b
  // (position 1) before a (position 2).
  std::sort(keyColumns.begin(), keyColumns.end());
  KeyPlan plan;
  for (auto& column : keyColumns) plan.expressions.push_back(std::move(column.second));
  return plan;
}

}  // namespace

// ---------------------------------------------------------------- snapshot

bool RecordSet::query(Connection& db, StoreError& error) {
  // Closing first means any failure below leaves an empty, closed set.
  close();
  const auto info = tableInfo(db, error);
  if (!info) return false;
  keys_ = keyPlanOf(db, *info);
  std::string sql = "SELECT ";
  // The key expressions come first, so the data columns start at index keyCount. With a rowid plan
  // the SQL reads SELECT rowid, * FROM the table ORDER BY rowid.
  if (!keys_.expressions.empty()) sql += joined(keys_.expressions, ", ") + ", ";
  sql += "* FROM " + tableName();
  if (!keys_.expressions.empty()) sql += " ORDER BY " + joined(keys_.expressions, ", ");
  Statement statement = db.prepare(sql);
  if (!statement) {
    error = db.error("query");
    close();
    return false;
  }

  const int keyCount = static_cast<int>(keys_.expressions.size());
  const int total = statement.columnCount();
  for (int i = keyCount; i < total; ++i) {
    Column column;
    column.name = statement.columnName(i);
    column.gbkName = utf8ToGbk(column.name);
    column.kind = kindOfDeclaredType(statement.declaredType(i));
    for (const TableInfoRow& row : *info) {
      if (row.name == column.name) {
        column.notNull = row.notNull;
        column.generated = row.generated;
      }
    }
    columns_.push_back(std::move(column));
  }

  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) records_.push_back(readRecord(statement));
  if (rc != SQLITE_DONE) {
    error = db.error("query");
    close();
    return false;
  }
  open_ = true;
  return true;
}

void RecordSet::close() {
  open_ = false;
  pending_.reset();
  columns_.clear();
  records_.clear();
  keys_ = {};
  position_ = 0;
  onDeletedRecord_ = false;
}

// This uses the same layout as query's statement, key expressions and then data columns, but with
// the columns named. That lets readRecord read a row that is selected again after an insert.
std::string RecordSet::selectList() const {
  std::vector<std::string> parts = keys_.expressions;
  for (const Column& column : columns_) parts.push_back(quotedName(column.name));
  return joined(parts, ", ");
}

Record RecordSet::readRecord(const Statement& statement) const {
  Record record;
  const int keyCount = static_cast<int>(keys_.expressions.size());
  bool findable = true;
  record.key.reserve(keys_.expressions.size());
  for (int i = 0; i < keyCount; ++i) {
    record.key.push_back(statement.value(i, true));
    // A NULL in any key part empties the key. A comparison with NULL matches no row, so the record
    // could never be found to delete.
    findable = findable && record.key.back().storage != Storage::Null;
  }
  if (!findable) record.key.clear();
  record.texts.reserve(columns_.size());
  int index = keyCount;
  for (const Column& column : columns_) {
    const ValueKind kind = column.kind;
    // Text stored in a text-like column is converted directly. Every other combination goes
    // through textForm for the column's kind.
    if ((kind == ValueKind::Text || kind == ValueKind::TextAffinity ||
         kind == ValueKind::Untyped) &&
        statement.storage(index) == Storage::Text) {
      // The common case, converted straight from SQLite's buffer.
      record.texts.push_back(utf8ToGbk(statement.text(index)));
    } else {
      record.texts.push_back(textForm(kind, statement.value(index, false)));
    }
    ++index;
  }
  return record;
}

// ---------------------------------------------------------------- cursor

const Record* RecordSet::current() const {
  // There is no current record while a new one is pending, while the cursor sits on the gap a
  // deletion left, or at position -1 or count().
  if (!open_ || pending_ || onDeletedRecord_ || position_ < 0 || position_ >= count()) {
    return nullptr;
  }
  return &records_[static_cast<std::size_t>(position_)];
}

std::optional<std::size_t> RecordSet::findColumn(const Text& field) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // An exact GBK match wins over the case-insensitive UTF-8 comparison below.
    if (columns_[i].gbkName == field) return i;
  }
  // Field names are matched without regard to ASCII case, as a record set does.
  const std::string utf8 = gbkToUtf8(field);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (equalsIgnoringAsciiCase(columns_[i].name, utf8)) return i;
  }
  return std::nullopt;
}

bool RecordSet::moveFirst() {
  if (!open_ || records_.empty()) return false;
  position_ = 0;
  onDeletedRecord_ = false;
  return true;
}

bool RecordSet::moveNext() {
  if (!open_) return false;
  // After a deletion, position_ already names the following record because the erase shifted it
  // down. Deleting record 2 of 5 leaves position_ 2 on the former record 3.
  if (onDeletedRecord_) {
    // The gap of a deleted record sits just before the record that followed it.
    onDeletedRecord_ = false;
    return true;
  }
  // Position count() is past the last record. A move from -1 reaches 0.
  if (position_ >= count()) return false;
  ++position_;
  return true;
}

bool RecordSet::moveTo(Integer position) {
  if (!open_ || records_.empty()) return false;
  onDeletedRecord_ = false;
  // Out-of-range positions are clamped, not refused: 10 on five records becomes 5, past the last.
  if (position < 0) {
    position_ = -1;
  } else if (position >= count()) {
    position_ = count();
  } else {
    position_ = position;
  }
  return true;
}

bool RecordSet::pastLast() const { return !pending_ && !onDeletedRecord_ && position_ >= count(); }

bool RecordSet::read(const Text& field, Text& value) const {
  // field may be value itself: it is read before value is replaced.
  Text result;
  bool read = false;
  // A pending record makes pastLast false, so the fields of a new record can be read at any
  // position. Unwritten fields read as a default StoredValue.
  if (open_ && !pastLast()) {
    if (const auto column = findColumn(field)) {
      if (pending_) {
        result = textForm(columns_[*column].kind, pending_->values[*column]);
        read = true;
      } else if (const Record* record = current()) {
        result = record->texts[*column];
        read = true;
      }
    }
  }
  value = std::move(result);
  return read;
}

// ---------------------------------------------------------------- pending record

void RecordSet::addNew() {
  // Gives each column a default value and an unwritten flag, and saves the cursor so
  // discardPending can return to it. Any earlier pending record is replaced.
  pending_ = Pending{std::vector<StoredValue>(columns_.size()), std::vector<bool>(columns_.size()),
                     position_, onDeletedRecord_};
}

bool RecordSet::write(const Text& field, const Text& value) {
  const auto column = findColumn(field);
  if (!column) return false;
  // The result is true whenever the field exists, even when nothing is kept: with no pending
  // record, for a generated column, for empty text in a NOT NULL column, or when valueForWrite
  // yields nothing.
  if (!pending_) return true;  // stored records are never edited
  const Column& target = columns_[*column];
  if (target.generated) return true;
  std::optional<StoredValue> stored;
  if (value.empty()) {
    if (!target.notNull) stored = StoredValue();
  } else {
    stored = valueForWrite(target.kind, gbkToUtf8(value));
  }
  if (stored) {
    pending_->values[*column] = std::move(*stored);
    pending_->written[*column] = true;
  }
  return true;
}

void RecordSet::discardPending() {
  if (!pending_) return;
  position_ = pending_->returnPosition;
  onDeletedRecord_ = pending_->returnOnDeleted;
  pending_.reset();
}

bool RecordSet::insertPending(Connection& db, StoreError& error) {
  // A pending record is required. It stays in place when anything below fails, so the caller may
  // try again or discard it.
  const Pending& pending = *pending_;
  std::vector<std::string> names;
  std::vector<const StoredValue*> values;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // Only written columns are named, so the others take the table's defaults. With none written,
    // the insert uses DEFAULT VALUES.
    if (!pending.written[i]) continue;
    names.push_back(quotedName(columns_[i].name));
    values.push_back(&pending.values[i]);
  }
  std::string sql = "INSERT INTO " + tableName();
  if (names.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    sql += " (" + joined(names, ", ") + ") VALUES (";
    for (std::size_t i = 0; i < values.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
  }

  // Every failure is read off the connection at once: the rollback of the
  // transaction would replace SQLite's message.
  Transaction transaction(db);
  if (!transaction.active()) {
    error = db.error("insert");
    return false;
  }
  Statement insert = db.prepare(sql);
  bool bound = static_cast<bool>(insert);
  for (std::size_t i = 0; bound && i < values.size(); ++i) {
    bound = insert.bind(static_cast<int>(i) + 1, *values[i]);
  }
  if (!bound || insert.step() != SQLITE_DONE) {
    error = db.error("insert");
    return false;
  }

  // The stored record joins the snapshot as the file holds it: its id, the
  // defaults and whatever the column types made of the values.
  std::optional<Record> stored;
  if (keys_.byRowid) {
    Statement select = db.prepare("SELECT " + selectList() + " FROM " + tableName() + " WHERE " +
                                  keys_.expressions[0] + " = ?1");
    // The new row is read back by lastInsertRowid inside the transaction, before the commit.
    if (select && select.bindInteger(1, db.lastInsertRowid()) && select.step() == SQLITE_ROW) {
      stored = readRecord(select);
    }
  }
  if (!transaction.commit()) {
    error = db.error("insert");
    return false;
  }
  // Without a rowid plan, or when the read-back failed, the record is built from the pending
  // values and keeps an empty key.
  if (!stored) {
    // No rowid to read it back by: show what was written; it has no key, so
    // this snapshot cannot delete it.
    stored.emplace();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      stored->texts.push_back(textForm(columns_[i].kind, pending.values[i]));
    }
  }
  // pending refers into pending_, so the reset must come after its last use above.
  pending_.reset();
  // The new record is appended at the end whatever the key order, and the cursor moves onto it.
  records_.push_back(std::move(*stored));
  position_ = count() - 1;
  onDeletedRecord_ = false;
  return true;
}

// ---------------------------------------------------------------- deletion

bool RecordSet::deletable(StoreError& error) const {
  const Record* record = current();
  if (!record) {
    error = StoreError{
        0, pending_ ? "the current record is a new one, not yet stored" : "no current record",
        "delete"};
    return false;
  }
  if (record->key.empty()) {
    error = StoreError{0, "the record has no rowid or primary key to find it by", "delete"};
    return false;
  }
  return true;
}

bool RecordSet::deleteCurrent(Connection& db, StoreError& error) {
  if (!deletable(error)) return false;
  // deletable has shown that current() is not null, so position_ indexes a stored record.
  const Record& record = records_[static_cast<std::size_t>(position_)];
  std::vector<std::string> conditions;
  for (std::size_t i = 0; i < keys_.expressions.size(); ++i) {
    // Each key expression gets its own condition, joined with AND: a two-column key gives b = ?1
    // AND a = ?2, bound from Record::key in the same order.
    conditions.push_back(keys_.expressions[i] + " = ?" + std::to_string(i + 1));
  }
  Transaction transaction(db);
  if (!transaction.active()) {
    error = db.error("delete");
    return false;
  }
  Statement remove =
      db.prepare("DELETE FROM " + tableName() + " WHERE " + joined(conditions, " AND "));
  bool bound = static_cast<bool>(remove);
  for (std::size_t i = 0; bound && i < record.key.size(); ++i) {
    bound = remove.bind(static_cast<int>(i) + 1, record.key[i]);
  }
  if (!bound || remove.step() != SQLITE_DONE) {
    error = db.error("delete");
    return false;
  }
  // No row deleted means another program removed it since the query.
  if (db.changes() != 1) {
    error = StoreError{0, "the record is no longer in the file", "delete"};
    return false;
  }
  if (!transaction.commit()) {
    error = db.error("delete");
    return false;
  }
  // After the erase, position_ names the following record or count(). onDeletedRecord_ keeps
  // current() empty until the next move.
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(position_));
  onDeletedRecord_ = true;
  return true;
}

}  // namespace brindlow::store
