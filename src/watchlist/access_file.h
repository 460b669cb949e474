#pragma once
// Access (Jet 3 and Jet 4) db.mdb files, read and never written, through
// libmdb: the rows of table 股票 with every value in the text form the store
// gives a column of its kind. A build without libmdb (BRINDLOW_ACCESS_READER
// off, as on Windows, where Debian has no mdbtools to build from) still knows
// an Access file when it meets one, and refuses it saying why.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "watchlist/watch_list_transfer.h"

namespace brindlow::transfer {

// The first bytes of a Jet database: page 0's type and the engine's name.
bool hasJetHeader(std::string_view firstBytes);

// Reads every row of 股票. False with the reason in error for a file that is
// not Jet, is damaged, or has no table 股票 or not its eight fields.
bool readAccessStocks(const std::filesystem::path& file, std::vector<StockRow>& rows,
                      std::string& error);

// Whether this build reads Access files at all.
bool accessReaderBuilt();

}  // namespace brindlow::transfer
