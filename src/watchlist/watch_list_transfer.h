#pragma once
// The watch list in and out of db.mdb: rows of table 股票 read from a CSV or
// TSV file, a broker's list of codes or an Access db.mdb, added to an SQLite
// db.mdb in one transaction, and written out again as CSV or TSV. Plain C++;
// texts are UTF-8 throughout.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watchlist/stock_schema.h"

namespace brindlow::transfer {

// One value of a row: UTF-8 text, or nothing for NULL.
using Field = std::optional<std::string>;

// A row of 股票, its fields in the order of kStockFields.
struct StockRow {
  std::array<Field, kStockFields.size()> fields;
  // Where the row starts in its source (1-based line), 0 when it has none.
  int line = 0;

  Field& operator[](StockField f) { return fields[static_cast<std::size_t>(f)]; }
  const Field& operator[](StockField f) const { return fields[static_cast<std::size_t>(f)]; }
  bool operator==(const StockRow& other) const { return fields == other.fields; }
};

struct BadLine {
  int line = 0;
  std::string reason;
};

struct SourceRows {
  std::vector<StockRow> rows;
  std::vector<BadLine> bad;
};

enum class TextFormat { Csv, Tsv };

// The bytes of a text file as UTF-8: a byte order mark dropped, and a file
// that is not valid UTF-8 read as GBK, the code page of the broker terminals.
std::string textAsUtf8(std::string_view bytes);

// A header line naming fields of 股票 (any order, "股票代码" among them; the
// others may be left out and are then NULL), then one row a record. The
// separator is a tab when the header holds one, else a comma; quoting follows
// RFC 4180 either way. An empty field is NULL. A broken header ends the
// reading with one bad line 1 and no rows.
SourceRows readDelimited(std::string_view utf8);

// A broker's list of codes, one a line: "600000", "1600000" / "0000001" (a
// market digit first: 1 Shanghai, 0 Shenzhen), or "SH600000" / "SZ000001".
// Blank lines are skipped. Each row gets what Add leaves without a View: the
// code, the exchange of its market, addedAt as the time, the rest NULL.
SourceRows readCodeList(std::string_view utf8, const std::string& addedAt);

// Whether the bytes look like a header line of readDelimited rather than a
// list of codes.
bool looksDelimited(std::string_view utf8);

// One field quoted as RFC 4180 asks when it holds the separator, a quote or
// a line break; one line of fields joined by the separator and ended by CRLF.
std::string quotedField(std::string_view value, char separator);
std::string formatRows(const std::vector<StockRow>& rows, TextFormat format);

// Every row of 股票 in the SQLite file, in the order the program shows them,
// each value in the text form the program shows (NULL stays NULL). False with
// the reason in error.
bool exportRows(const std::filesystem::path& db, std::vector<StockRow>& rows, std::string& error);

struct ImportOptions {
  // Skip bad rows instead of failing at the first one.
  bool keepGoing = false;
  // Keep rows whose code is already in the list (a conversion copies a file
  // as it is; an import never adds a code twice).
  bool keepDuplicates = false;
};

struct ImportReport {
  bool ok = false;
  int added = 0;
  int duplicates = 0;
  std::vector<BadLine> bad;
  std::string error;  // why nothing was written
};

// Adds the rows to 股票 of the SQLite file in one transaction, never touching
// a row that is there. A row keeps its "id" when that is above every id in
// the list, so that new rows come after the rows there (and an export
// imported into a new file keeps its numbers); else the file numbers it.
// Bad rows (the source's bad lines, values a column cannot hold) fail the
// whole import unless keepGoing; on failure nothing is written.
ImportReport importRows(const std::filesystem::path& db, const SourceRows& source,
                        const ImportOptions& options);

// What a source file holds, by its first bytes.
enum class SourceKind { Access, Sqlite, Delimited, CodeList };
SourceKind sourceKindOf(std::string_view bytes);

// Reads a source file of any kind into rows; false with the reason in error
// (an Access file that is damaged, a file that cannot be read).
bool readSource(const std::filesystem::path& source, const std::string& addedAt, SourceRows& rows,
                std::string& error);

// SQLite's integrity check and the schema of 股票, in sentences; false when
// the file is not a sound watch list.
bool checkDatabase(const std::filesystem::path& db, std::vector<std::string>& lines);

// An Access db.mdb turned into an SQLite one in place: the Access file is kept
// as db.mdb.access (db.mdb.access.2 ... when taken), an SQLite file with the
// same rows takes its name. On failure nothing has changed.
struct Conversion {
  enum class Result { NotAccess, Converted, Failed } result = Result::NotAccess;
  std::filesystem::path keptAs;
  int rows = 0;
  std::string error;
};
Conversion convertAccessDatabase(const std::filesystem::path& db);

}  // namespace brindlow::transfer
