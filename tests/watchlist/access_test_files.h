#pragma once
// Access db.mdb files for the tests, made by the Jet 4 writer of the test
// support: the watch list's table 股票 in the shapes a user's file may have.

#include <filesystem>
#include <ostream>
#include <string>

#include "support_jet4_writer.h"
#include "watchlist/access_file.h"
#include "watchlist/watch_list_transfer.h"

// For the tests that need the rows of an Access file: a build without libmdb
// (Windows) refuses every Access file, which its own test checks.
#define SKIP_WITHOUT_ACCESS_READER()              \
  if (!::brindlow::transfer::accessReaderBuilt()) \
  GTEST_SKIP() << "this build reads no Access files (built without libmdb)"

namespace brindlow::transfer {
// Rows in test failures as their fields, NULL as "NULL".
void PrintTo(const StockRow& row, std::ostream* out);
}  // namespace brindlow::transfer

namespace brindlow::testing {

// Eight text fields but an automatically numbered "id": Chinese names, an
// empty field, a long text, codes of both markets.
JetTable textStockTable();
// The name as a memo, the prices as currency, the change as a double, the
// time as a date-time.
JetTable typedStockTable();

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

}  // namespace brindlow::testing
