#include "watchlist/stock_store_file.h"

#include <sqlite3.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace brindlow::store {

namespace {

constexpr std::string_view kMagic{"SQLite format 3\0", 16};
constexpr std::streamsize kHeaderSize = 100;
// How many of quick_check's findings the error carries.
constexpr int kReportedFindings = 3;

StoreError cannotOpen(const std::string& reason) {
  return StoreError{SQLITE_CANTOPEN, "unable to open database file: " + reason, "open"};
}

StoreError notADatabase(const std::string& reason) {
  return StoreError{SQLITE_NOTADB, "file is not a database: " + reason, "not a database file"};
}

// PRAGMA quick_check answers "ok", or what it found wrong one finding a row.
bool passesQuickCheck(Connection& db, StoreError& error) {
  Statement check = db.prepare("PRAGMA quick_check");
  if (!check) {
    error = db.error("quick check");
    return false;
  }
  std::string findings;
  int found = 0;
  int rc;
  while ((rc = check.step()) == SQLITE_ROW) {
    const std::string_view line = check.text(0);
    if (line == "ok") continue;
    if (found++ < kReportedFindings) {
      if (!findings.empty()) findings += "; ";
      findings += line;
    }
  }
  if (rc != SQLITE_DONE) {
    error = db.error("quick check");
    return false;
  }
  if (found > 0) {
    error = StoreError{SQLITE_CORRUPT, findings, "quick check"};
    return false;
  }
  return true;
}

}  // namespace

std::filesystem::path pathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

std::optional<FileIdentity> regularFileIdentity(const std::string& utf8Path, StoreError& error) {
#ifdef _WIN32
  std::error_code failure;
  const auto status = std::filesystem::status(pathFromUtf8(utf8Path), failure);
  if (failure) {
    error = cannotOpen(failure.message());
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = cannotOpen("not a regular file");
    return std::nullopt;
  }
  return FileIdentity{};
#else
  struct stat status {};
  if (::stat(utf8Path.c_str(), &status) != 0) {
    error = cannotOpen(std::generic_category().message(errno));
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    error = cannotOpen("not a regular file");
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
#endif
}

bool hasDatabaseHeader(const std::string& utf8Path, StoreError& error) {
  errno = 0;
  std::ifstream file(pathFromUtf8(utf8Path), std::ios::binary);
  if (!file) {
    error = cannotOpen(errno != 0 ? std::generic_category().message(errno) : "cannot read it");
    return false;
  }
  char header[kHeaderSize] = {};
  file.read(header, kHeaderSize);
  const std::streamsize got = file.gcount();
  if (got < kHeaderSize) {
    error = notADatabase(std::to_string(got) + " bytes, shorter than a database header");
    return false;
  }
  if (std::string_view(header, kMagic.size()) != kMagic) {
    error = notADatabase("no SQLite header");
    return false;
  }
  return true;
}

bool openSoundDatabase(Connection& db, const std::string& utf8Path, int busyTimeoutMs,
                       StoreError& error) {
  db.close();
  // Before SQLite sees it: SQLite would take an empty file for a new database.
  if (!hasDatabaseHeader(utf8Path, error)) return false;
  Connection opened;
  // SQLite falls back to read-only for a write-protected file.
  if (!opened.open(utf8Path, SQLITE_OPEN_READWRITE, error)) return false;
  sqlite3_busy_timeout(opened.get(), busyTimeoutMs);
  // The file may come from anywhere: its schema must not run functions with
  // side effects, nor let SQL corrupt it.
  sqlite3_db_config(opened.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(opened.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // SQLite opens lazily: only a read tells a database from any file. The
  // first read also rolls back what a killed program left unfinished.
  if (!opened.execute("SELECT count(*) FROM sqlite_master")) {
    error = opened.error("open");
    if ((error.code & 0xff) == SQLITE_NOTADB) error.operation = "not a database file";
    return false;
  }
  if (!passesQuickCheck(opened, error)) return false;
  db = std::move(opened);
  return true;
}

}  // namespace brindlow::store
