#pragma once
// Why the store's last operation on db.mdb failed.

#include <string>

namespace brindlow {

struct StoreError {
  // SQLite's extended result code (SQLITE_CANTOPEN, SQLITE_BUSY,
  // SQLITE_CONSTRAINT_UNIQUE ...), or 0 when the store refused on its own
  // (no current record, a file replaced since the query).
  int code = 0;
  // SQLite's message, or the store's own, in UTF-8.
  std::string message;
  // What the store was doing: "open", "not a database file", "quick check",
  // "query", "insert" or "delete". Empty when nothing has failed.
  std::string operation;
};

}  // namespace brindlow
