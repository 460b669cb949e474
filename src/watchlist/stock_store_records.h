#pragma once
// The record set of the store: a client-side snapshot of table 股票, a
// cursor over it and one pending new record. It reaches the file only to take
// the snapshot, to insert the pending record and to delete the current one,
// each through the connection it is handed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/values/text.h"
#include "watchlist/stock_store_error.h"
#include "watchlist/stock_store_sqlite.h"
#include "watchlist/stock_store_values.h"

namespace brindlow::store {

struct Column {
  std::string name;  // UTF-8
  Text gbkName;
  ValueKind kind = ValueKind::Untyped;
  bool notNull = false;
  bool generated = false;
};

struct Record {
  std::vector<StoredValue> key;  // rowid or primary-key values; empty when the row has none
  std::vector<Text> texts;       // the text form of every column
};

// How records of the table are told apart: by rowid under one of its names
// that no column hides, else by the primary key (a WITHOUT ROWID table), else
// not at all (a view): such rows can be read but not deleted.
struct KeyPlan {
  std::vector<std::string> expressions;  // SQL, selected ahead of the columns
  bool byRowid = false;
};

class RecordSet {
 public:
  // Takes a fresh snapshot in rowid (or key) order, dropping a pending
  // record; the cursor then stands on the first record. On failure nothing
  // is open and error says why (operation "query").
  bool query(Connection& db, StoreError& error);
  void close();
  bool isOpen() const { return open_; }

  // Cursor moves; false when not open or, but for moveNext from the gap of a
  // deleted record, when there is nothing to move to.
  bool moveFirst();
  bool moveNext();
  bool moveTo(Integer position);
  // Past the last record; never while a new record is pending.
  bool pastLast() const;
  // The text form of the field of the pending or current record; false (and
  // the empty text) when there is none or no such field.
  bool read(const Text& field, Text& value) const;

  bool hasPending() const { return pending_.has_value(); }
  // Starts a pending new record (any earlier one must be stored or dropped).
  void addNew();
  // Sets a field of the pending record, if any; a value the column cannot
  // hold leaves it. False only when the field does not exist.
  bool write(const Text& field, const Text& value);
  // Inserts the pending record in one transaction; on success it joins the
  // snapshot and the cursor stands on it. On failure error says why
  // (operation "insert") and the record stays pending.
  bool insertPending(Connection& db, StoreError& error);
  // Drops the pending record; the cursor goes back to where it was.
  void discardPending();

  // Whether there is a current record that deleteCurrent can find in the
  // file; if not, error says why (operation "delete").
  bool deletable(StoreError& error) const;
  // Deletes the current record from the file by its key, in one transaction;
  // the cursor then stands on the gap it leaves.
  bool deleteCurrent(Connection& db, StoreError& error);

 private:
  struct Pending {
    std::vector<StoredValue> values;
    std::vector<bool> written;
    std::int64_t returnPosition;
    bool returnOnDeleted;
  };

  std::int64_t count() const { return static_cast<std::int64_t>(records_.size()); }
  const Record* current() const;
  std::optional<std::size_t> findColumn(const Text& field) const;
  std::string selectList() const;
  Record readRecord(const Statement& statement) const;
  bool readColumns(Connection& db, const Statement& statement);

  bool open_ = false;
  std::vector<Column> columns_;
  KeyPlan keys_;
  std::vector<Record> records_;
  std::int64_t position_ = 0;  // -1 before the first record, count() past the last
  bool onDeletedRecord_ = false;
  std::optional<Pending> pending_;
};

}  // namespace brindlow::store
