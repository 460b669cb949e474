#include "watchlist/stock_schema.h"

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "watchlist/stock_store_file.h"
#include "watchlist/stock_store_sqlite.h"

namespace brindlow {

namespace {

namespace fs = std::filesystem;

// CREATE TABLE "股票" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "股票代码" TEXT, ...)
std::string schemaSql() {
  static_assert(kStockFields[0] == "id");
  std::string sql = "BEGIN; CREATE TABLE " + store::quotedName(kStockTable) + " (";
  for (std::size_t i = 0; i < kStockFields.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += store::quotedName(kStockFields[i]);
    sql += i == 0 ? " INTEGER PRIMARY KEY AUTOINCREMENT" : " TEXT";
  }
  return sql + "); COMMIT;";
}

bool occupied(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

bool writeSchema(const fs::path& file) {
  store::Connection db;
  StoreError ignored;
  return db.open(store::utf8FromPath(file), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, ignored) &&
         db.execute(schemaSql().c_str());
}

// Puts the finished file in place unless something got there first.
bool placeWithoutOverwriting(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
#else
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  // A file system without hard links: a plain rename, checked just before.
  std::error_code error;
  if (occupied(to)) return false;
  fs::rename(from, to, error);
  return !error;
#endif
}

}  // namespace

bool createStandardDatabase(const std::string& utf8Path) {
  if (utf8Path.empty()) return false;
  const fs::path target = store::pathFromUtf8(utf8Path);
  if (occupied(target)) return false;

  // Built under a temporary name beside the target, so that a crash or a
  // full disk never leaves a half-made db.mdb behind.
  fs::path temporary = target;
  temporary += ".new-" + std::to_string(std::random_device{}());
  fs::path journal = temporary;
  journal += "-journal";
  if (occupied(temporary) || occupied(journal)) return false;

  const bool ok = writeSchema(temporary) && placeWithoutOverwriting(temporary, target);
  std::error_code ignored;
  if (occupied(temporary)) fs::remove(temporary, ignored);
  if (occupied(journal)) fs::remove(journal, ignored);
  return ok;
}

}  // namespace brindlow
