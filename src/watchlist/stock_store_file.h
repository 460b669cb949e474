#pragma once
// db.mdb as a file: paths in UTF-8, which file a path names, and opening it
// only when it is a sound SQLite database.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "watchlist/stock_store_error.h"
#include "watchlist/stock_store_sqlite.h"

namespace brindlow::store {

std::filesystem::path pathFromUtf8(const std::string& utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// Which file a path names, so that a file removed or replaced behind an open
// connection is noticed: the connection would go on reading the old file, and
// a snapshot's records must never be deleted by position from another file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at the path; nothing, and error says why
// (operation "open"), when there is none.
std::optional<FileIdentity> regularFileIdentity(const std::string& utf8Path, StoreError& error);

// The file's first 100 bytes are an SQLite database header: it starts with
// "SQLite format 3\0". A shorter file is no database, an empty one included
// (SQLite itself would take that for a new, empty database and write one).
// Reads the file without changing it; false with the reason in error.
bool hasDatabaseHeader(const std::string& utf8Path, StoreError& error);

// Opens the existing database file read-write (read-only when the file is
// write-protected) when it is a sound database: an SQLite header, a readable
// schema and a clean PRAGMA quick_check. Never creates a file nor writes to
// one that fails these checks. Waits up to busyTimeoutMs for another
// program's lock. On failure the connection is closed and error says why.
bool openSoundDatabase(Connection& db, const std::string& utf8Path, int busyTimeoutMs,
                       StoreError& error);

}  // namespace brindlow::store
