/*
 * Moves watch-list rows between the SQLite store and outside sources: Access files, other SQLite
 * files, delimited text with a header line, and plain lists of share codes. readSource identifies
 * a file's kind with sourceKindOf and turns it into SourceRows, which are rows of optional UTF-8
 * fields in field order plus the lines that were refused. importRows then writes such rows into
 * table 股票 inside one transaction. exportRows reads a store back in rowid order, formatRows writes
 * rows as CSV or TSV, and checkDatabase reports on a file's health. convertAccessDatabase chains
 * readAccessStocks, createStandardDatabase and importRows, then moves the new file into the Access
 * file's place and keeps the old bytes under another name.
 */
#include "watchlist/watch_list_transfer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "quotes/market.h"
#include "shell/values/codepage.h"
#include "watchlist/access_file.h"
#include "watchlist/stock_store_file.h"
#include "watchlist/stock_store_sqlite.h"
#include "watchlist/stock_store_values.h"

namespace brindlow::transfer {

namespace {

namespace fs = std::filesystem;

// The UTF-8 byte-order mark, which textAsUtf8 drops before testing the text.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The header that opens a SQLite database file; the explicit length of 16 keeps its final NUL.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

// Tests for strict UTF-8: the lead byte gives the sequence length, each continuation byte must
// have the form 10xxxxxx, and overlong forms, surrogates and code points above U+10FFFF are
// refused. Pure ASCII passes.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    unsigned min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra and must lie inside the string, so a sequence
    // cut short at the end fails.
    if (i + extra >= s.size()) return false;
    // The mask keeps the lead byte's payload bits: 5 for two-byte sequences, 4 for three-byte and
    // 3 for four-byte ones.
    unsigned code = c & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      code = (code << 6) | (t & 0x3Fu);
    }
    // min refuses overlong forms; for example C0 80 decodes to 0, which is below 0x80.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Splits text into physical lines without their ends (LF, CRLF or CR).
std::vector<std::string_view> lines(std::string_view text) {
  // A last line without an end is kept, and an end at the very end adds no empty line, so
  // "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      out.push_back(text.substr(start, i - start));
      // CRLF counts as one line end rather than a CR line followed by an empty one.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool allDigits(std::string_view s) {
  // Empty text is not all digits, so an empty code never passes.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One record of a delimited text: its fields, where it started, and whether a
// quote was left open.
struct Record {
  std::vector<std::string> fields;
  // Runs in parallel with fields: quoted[i] says whether field i was written in quotes.
  std::vector<bool> quoted;
  // The physical line the record starts on; a line break inside quotes makes the next record start
  // further down.
  int line = 0;
  bool broken = false;
};

// RFC 4180 with a chosen separator; a line break inside quotes belongs to the
// field. Lines are counted from 1.
class DelimitedReader {
 public:
  DelimitedReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

  // Reads one record from the current position and returns false only once the text is used up. A
  // line break outside quotes ends the record, and the last field is pushed after the loop, so an
  // empty line gives one empty unquoted field.
  bool next(Record& record) {
    record = Record{};
    if (pos_ >= text_.size()) return false;
    record.line = line_;
    std::string field;
    bool quoted = false;
    bool inQuotes = false;
    bool afterQuote = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (inQuotes) {
        if (c == '"') {
          // A doubled quote inside quotes stands for one literal quote.
          if (pos_ < text_.size() && text_[pos_] == '"') {
            field += '"';
            ++pos_;
          } else {
            inQuotes = false;
            afterQuote = true;
          }
        } else {
          // Line breaks inside quotes still advance the line count, with CRLF counted once, so
          // later records report the right line.
          if (c == '\n' || (c == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n'))) ++line_;
          field += c;
        }
        continue;
      }
      if (c == separator_) {
        record.fields.push_back(std::move(field));
        record.quoted.push_back(quoted);
        field.clear();
        quoted = afterQuote = false;
      } else if (c == '\n' || c == '\r') {
        if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        ++line_;
        break;
      } else if (c == '"' && field.empty() && !quoted) {
        inQuotes = quoted = true;
      } else {
        // Text after a closing quote, or a quote inside an unquoted field.
        if (afterQuote || c == '"') record.broken = true;
        field += c;
      }
    }
    // Text that ends inside quotes marks the record broken, but what was read is still returned.
    if (inQuotes) record.broken = true;
    record.fields.push_back(std::move(field));
    record.quoted.push_back(quoted);
    return true;
  }

 private:
  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// An empty line as next reads it: one empty field not written as "".
bool blankRecord(const Record& r) {
  return r.fields.size() == 1 && r.fields[0].empty() && !r.quoted[0];
}

std::string fieldList() {
  std::string list;
  for (const auto name : kStockFields) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

std::string exchangeOf(const Market& market) { return gbkToUtf8(market.exchangeName); }

}  // namespace

std::string textAsUtf8(std::string_view bytes) {
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  if (validUtf8(bytes)) return std::string(bytes);
  return gbkToUtf8(Text(bytes));
}

// Only the first non-blank line decides: if it contains the name of the code field the text is
// delimited, otherwise it is read as a code list.
bool looksDelimited(std::string_view utf8) {
  const auto all = lines(utf8);
  for (const auto line : all) {
    if (trimmed(line).empty()) continue;
    return line.find(kStockFields[static_cast<std::size_t>(StockField::Code)]) !=
           std::string_view::npos;
  }
  return false;
}

SourceRows readDelimited(std::string_view utf8) {
  SourceRows out;
  const std::size_t firstEnd = utf8.find_first_of("\r\n");
  const std::string_view firstLine = utf8.substr(0, firstEnd);
  // The separator comes from the first line only: any tab in it means TSV, otherwise comma.
  const char separator = firstLine.find('\t') != std::string_view::npos ? '\t' : ',';
  DelimitedReader reader(utf8, separator);

  Record header;
  // Any fault in the header line ends the read with that one bad line and no rows.
  if (!reader.next(header) || header.broken) {
    out.bad.push_back({1, "the first line must name the fields: " + fieldList()});
    return out;
  }
  // Which of our fields each column feeds.
  std::vector<std::size_t> target;
  // target[i] is the field that column i of every record fills; for example, the header "股票代码,id"
  // gives the index of 股票代码 and then the index of id.
  std::set<std::size_t> seen;
  for (const auto& raw : header.fields) {
    const std::string_view name = trimmed(raw);
    const auto found = std::find(kStockFields.begin(), kStockFields.end(), name);
    if (found == kStockFields.end()) {
      out.bad.push_back(
          {1, "unknown field \"" + std::string(name) + "\"; the fields are " + fieldList()});
      return out;
    }
    const auto index = static_cast<std::size_t>(found - kStockFields.begin());
    if (!seen.insert(index).second) {
      out.bad.push_back({1, "field " + std::string(name) + " is named twice"});
      return out;
    }
    target.push_back(index);
  }
  // Columns may come in any order and fields may be left out, but the code field must be present.
  if (!seen.count(static_cast<std::size_t>(StockField::Code))) {
    out.bad.push_back({1, "the first line names no field 股票代码"});
    return out;
  }

  Record record;
  while (reader.next(record)) {
    // Blank lines are skipped without a report.
    if (blankRecord(record)) continue;
    if (record.broken) {
      out.bad.push_back({record.line, "a quote is not closed or is followed by other text"});
      continue;
    }
    // A record whose field count differs from the header's is refused whole, e.g. three fields
    // under a two-column header.
    if (record.fields.size() != target.size()) {
      out.bad.push_back({record.line, std::to_string(record.fields.size()) + " fields where the " +
                                          "first line names " + std::to_string(target.size())});
      continue;
    }
    StockRow row;
    row.line = record.line;
    for (std::size_t i = 0; i < target.size(); ++i) {
      // An empty field leaves the field unset, so it is stored as NULL rather than as empty text.
      if (!record.fields[i].empty()) row.fields[target[i]] = std::move(record.fields[i]);
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Takes one share code per line in three forms: seven digits led by 1 for Shanghai or 0 for
// Shenzhen, an SH or SZ prefix in any letter case before six digits, or six bare digits whose
// market resolveMarket finds. Each good line becomes a row with the code, the exchange name and,
// when addedAt is not empty, the time of last change.
SourceRows readCodeList(std::string_view utf8, const std::string& addedAt) {
  SourceRows out;
  const auto all = lines(utf8);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const std::string_view line = trimmed(all[i]);
    if (line.empty()) continue;
    std::string code;
    std::optional<Market> market;
    // "1600000" gives code "600000" on Shanghai, and "0000001" gives "000001" on Shenzhen.
    if (line.size() == 7 && allDigits(line) && (line[0] == '0' || line[0] == '1')) {
      code = line.substr(1);
      market = line[0] == '1' ? shanghaiMarket() : shenzhenMarket();
    } else if (line.size() == 8 && allDigits(line.substr(2))) {
      // Clearing bit 0x20 upper-cases ASCII letters, so "sh600000" and "SH600000" both give "SH";
      // any other prefix leaves market unset and the line is refused.
      const std::string prefix{static_cast<char>(line[0] & ~0x20),
                               static_cast<char>(line[1] & ~0x20)};
      if (prefix == "SH") market = shanghaiMarket();
      if (prefix == "SZ") market = shenzhenMarket();
      code = line.substr(2);
    } else if (line.size() == 6 && allDigits(line)) {
      code = line;
      market = resolveMarket(Text(code));
      // The default only gets the line past the next check; the second resolveMarket call below
      // then refuses it with the clearer reason.
      if (!market) market = shanghaiMarket();  // refused just below
    }
    if (code.empty() || !market) {
      out.bad.push_back({number, "\"" + std::string(line) +
                                     "\" is not a share code (600000, 1600000, SH600000)"});
      continue;
    }
    // A code with an explicit market must still be one resolveMarket knows, so a prefixed or
    // seven-digit code outside those A shares is refused too.
    if (!resolveMarket(Text(code))) {
      out.bad.push_back({number, code + " is not a Shanghai or Shenzhen A share"});
      continue;
    }
    StockRow row;
    row.line = number;
    row[StockField::Code] = code;
    row[StockField::Exchange] = exchangeOf(*market);
    if (!addedAt.empty()) row[StockField::LastChanged] = addedAt;
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Quotes a field only when it holds the separator, a quote or a line break, and doubles every
// quote inside; a,"b becomes "a,""b".
std::string quotedField(std::string_view value, char separator) {
  if (value.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) {
    return std::string(value);
  }
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Writes a header line naming every field, then one line per row, each ended by CRLF; an unset
// field leaves nothing between its separators.
std::string formatRows(const std::vector<StockRow>& rows, TextFormat format) {
  const char separator = format == TextFormat::Tsv ? '\t' : ',';
  std::string out;
  for (std::size_t i = 0; i < kStockFields.size(); ++i) {
    if (i > 0) out += separator;
    out += quotedField(kStockFields[i], separator);
  }
  out += "\r\n";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      if (i > 0) out += separator;
      if (row.fields[i]) out += quotedField(*row.fields[i], separator);
    }
    out += "\r\n";
  }
  return out;
}

namespace {

// The columns of 股票 in the open file by our field order: index into the
// select list, and the kind of each. False when a field is missing.
struct TableShape {
  // The column index in the SELECT * result for each field, -1 until it is found.
  std::array<int, kStockFields.size()> column{};
  std::array<store::ValueKind, kStockFields.size()> kind{};
};

// Prepares SELECT * with LIMIT 0 only to learn the column names and declared types, so no row is
// read. The first column with a field's name wins, and every field must be found.
bool shapeOf(store::Connection& db, TableShape& shape, std::string& error) {
  store::Statement select =
      db.prepare("SELECT * FROM " + store::quotedName(kStockTable) + " LIMIT 0");
  if (!select) {
    error = "the file has no table " + std::string(kStockTable) + ": " + db.error("query").message;
    return false;
  }
  shape.column.fill(-1);
  for (int c = 0; c < select.columnCount(); ++c) {
    const std::string name = select.columnName(c);
    for (std::size_t f = 0; f < kStockFields.size(); ++f) {
      if (name == kStockFields[f] && shape.column[f] < 0) {
        shape.column[f] = c;
        shape.kind[f] = store::kindOfDeclaredType(select.declaredType(c));
      }
    }
  }
  for (std::size_t f = 0; f < kStockFields.size(); ++f) {
    if (shape.column[f] < 0) {
      error = "table " + std::string(kStockTable) + " has no field " + std::string(kStockFields[f]);
      return false;
    }
  }
  return true;
}

bool openSound(store::Connection& db, const fs::path& file, std::string& error) {
  StoreError why;
  if (!store::openSoundDatabase(db, store::utf8FromPath(file), 5000, why)) {
    // The error reads "operation: message", or only the message when no operation was named.
    error = why.operation.empty() ? why.message : why.operation + ": " + why.message;
    return false;
  }
  return true;
}

// A text stored in a text-like column is returned byte for byte; every other value goes through
// textForm and is converted from code page 936.
std::string storedUtf8(store::ValueKind kind, const store::StoredValue& value) {
  using store::Storage;
  using store::ValueKind;
  // A text stays as it was written; the text forms are code page 936, which
  // could not carry every character.
  if (value.storage == Storage::Text &&
      (kind == ValueKind::Text || kind == ValueKind::TextAffinity || kind == ValueKind::Untyped)) {
    return value.bytes;
  }
  return gbkToUtf8(store::textForm(kind, value));
}

// Accepts the whole text only as a decimal number above 0: "12" gives 12, while "0", "-3", "12a"
// and "" give nothing.
std::optional<std::int64_t> positiveInteger(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

// Fills rows with every row of table 股票 in the file, each field as UTF-8 text, and leaves a field
// unset when its value is NULL or empty. Any failure leaves rows empty.
bool exportRows(const fs::path& file, std::vector<StockRow>& rows, std::string& error) {
  rows.clear();
  store::Connection db;
  if (!openSound(db, file, error)) return false;
  TableShape shape;
  if (!shapeOf(db, shape, error)) return false;
  // The order of the program's grid: rowid order.
  store::Statement select =
      db.prepare("SELECT * FROM " + store::quotedName(kStockTable) + " ORDER BY rowid");
  // If ordering by rowid cannot be prepared, the rows come in the table's own order.
  if (!select) select = db.prepare("SELECT * FROM " + store::quotedName(kStockTable));
  if (!select) {
    error = db.error("query").message;
    return false;
  }
  int step = 0;
  while ((step = select.step()) == SQLITE_ROW) {
    StockRow row;
    for (std::size_t f = 0; f < kStockFields.size(); ++f) {
      const store::StoredValue value = select.value(shape.column[f], false);
      if (value.storage == store::Storage::Null) continue;
      std::string text = storedUtf8(shape.kind[f], value);
      if (!text.empty()) row.fields[f] = std::move(text);
    }
    rows.push_back(std::move(row));
  }
  // A step that ends with anything but SQLITE_DONE is a read error, and the rows read so far are
  // dropped.
  if (step != SQLITE_DONE) {
    error = db.error("query").message;
    rows.clear();
    return false;
  }
  return true;
}

// Writes the source rows into table 股票 inside one transaction. Without keepGoing, any bad line,
// whether from the source or found while writing, means nothing is written; with it, bad rows are
// reported and the rest are committed. Unless keepDuplicates is set, a code already in the table
// or earlier in the source is counted as a duplicate and skipped.
ImportReport importRows(const fs::path& file, const SourceRows& source,
                        const ImportOptions& options) {
  ImportReport report;
  report.bad = source.bad;
  // Bad lines from reading the source stop the import before the file is opened, unless keepGoing
  // is set.
  if (!report.bad.empty() && !options.keepGoing) {
    report.error = "bad lines in the source; nothing was written";
    return report;
  }
  store::Connection db;
  if (!openSound(db, file, report.error)) return report;
  TableShape shape;
  if (!shapeOf(db, shape, report.error)) return report;

  store::Transaction transaction(db);
  if (!transaction.active()) {
    report.error = db.error("insert").message;
    return report;
  }
  const std::string table = store::quotedName(kStockTable);
  // The codes already stored and the highest integer rowid, gathered before any insert.
  std::set<std::string> codes;
  std::int64_t lastId = 0;
  {
    const std::string codeName = store::quotedName(kStockFields[1]);
    store::Statement select = db.prepare("SELECT " + codeName + ", rowid FROM " + table);
    // If rowid cannot be selected, lastId stays 0.
    if (!select) select = db.prepare("SELECT " + codeName + ", NULL FROM " + table);
    while (select && select.step() == SQLITE_ROW) {
      codes.insert(std::string(select.text(0)));
      if (select.storage(1) == store::Storage::Integer) {
        lastId = std::max(lastId, select.integer(1));
      }
    }
  }
  // Every field but an "id" already taken.
  const auto insertSql = [&table](bool withId) {
    std::string names;
    std::string marks;
    // Without an id, the list starts at field 1, so the statement leaves out field 0 and has one
    // mark fewer.
    for (std::size_t f = withId ? 0 : 1; f < kStockFields.size(); ++f) {
      if (!names.empty()) {
        names += ", ";
        marks += ", ";
      }
      names += store::quotedName(kStockFields[f]);
      marks += "?";
    }
    return "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
  };
  const std::string withIdSql = insertSql(true);
  const std::string withoutIdSql = insertSql(false);

  const auto fail = [&report](int line, std::string reason) {
    report.bad.push_back({line, std::move(reason)});
  };
  for (const StockRow& row : source.rows) {
    const Field& code = row[StockField::Code];
    // A row with no code is never counted as a duplicate.
    if (code && !options.keepDuplicates && codes.count(*code)) {
      ++report.duplicates;
      continue;
    }
    // What each column will hold; a value the column cannot take is a bad row.
    std::array<store::StoredValue, kStockFields.size()> values{};
    bool good = true;
    // Field 0, the id, is handled separately below; every other set field must pass valueForWrite
    // for its column's kind, and the first failure marks the row bad.
    for (std::size_t f = 1; f < kStockFields.size() && good; ++f) {
      if (!row.fields[f]) continue;
      auto value = store::valueForWrite(shape.kind[f], *row.fields[f]);
      if (!value) {
        fail(row.line, std::string(kStockFields[f]) + " cannot hold \"" + *row.fields[f] + "\"");
        good = false;
      } else {
        values[f] = std::move(*value);
      }
    }
    if (!good) {
      // Without keepGoing, the first bad row ends the loop and the check after the loop rolls
      // everything back.
      if (!options.keepGoing) break;
      continue;
    }
    std::optional<std::int64_t> id;
    if (const Field& given = row[StockField::Id]) {
      id = positiveInteger(*given);
      if (!id) {
        fail(row.line, "id \"" + *given + "\" is not a positive whole number");
        if (!options.keepGoing) break;
        continue;
      }
      // Below the list's last row it would be shown before rows that were
      // there first (or be taken): the file numbers the row itself.
      if (*id <= lastId) id.reset();
    }
    // A statement a row: a watch list is short, and each starts unbound.
    store::Statement insert = db.prepare(id ? withIdSql : withoutIdSql);
    if (!insert) {
      report.error = db.error("insert").message;
      return report;
    }
    int parameter = 1;
    // Parameters count from 1; a kept id takes the first one and the other fields follow in field
    // order.
    if (id) insert.bindInteger(parameter++, *id);
    // Every field from 1 onward is bound, set or not; an unset field binds the value-initialized
    // StoredValue in values.
    for (std::size_t f = 1; f < kStockFields.size(); ++f) insert.bind(parameter++, values[f]);
    const int step = insert.step();
    if (step != SQLITE_DONE) {
      const StoreError why = db.error("insert");
      fail(row.line, why.message);
      if (!options.keepGoing) break;
      continue;
    }
    // lastId follows each insert, so a later given id must lie above the rows just added; codes
    // grows too, so a repeat later in the source counts as a duplicate.
    lastId = std::max(lastId, db.lastInsertRowid());
    if (code) codes.insert(*code);
    ++report.added;
  }
  // Without keepGoing, any bad row, including one found during the writes, discards the import and
  // its counts.
  if (!report.bad.empty() && !options.keepGoing) {
    report.added = 0;
    report.duplicates = 0;
    report.error = "bad lines in the source; nothing was written";
    return report;  // the transaction rolls back
  }
  // A failed commit also reports nothing added.
  if (!transaction.commit()) {
    report.added = 0;
    report.duplicates = 0;
    report.error = db.error("insert").message;
    return report;
  }
  report.ok = true;
  return report;
}

SourceKind sourceKindOf(std::string_view bytes) {
  // The two binary headers are tested first, so only bytes that match neither are read as text.
  if (hasJetHeader(bytes)) return SourceKind::Access;
  if (bytes.substr(0, kSqliteMagic.size()) == kSqliteMagic) return SourceKind::Sqlite;
  return looksDelimited(textAsUtf8(bytes)) ? SourceKind::Delimited : SourceKind::CodeList;
}

bool readSource(const fs::path& source, const std::string& addedAt, SourceRows& rows,
                std::string& error) {
  // rows is reset first, so a failure leaves no stale rows behind.
  rows = SourceRows{};
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    error = "cannot read " + store::utf8FromPath(source);
    return false;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    error = "cannot read " + store::utf8FromPath(source);
    return false;
  }
  switch (sourceKindOf(bytes)) {
    case SourceKind::Access:
      // For Access and SQLite sources rows.bad stays empty, and a failing reader fails the whole
      // read.
      if (!readAccessStocks(source, rows.rows, error)) return false;
      return true;
    case SourceKind::Sqlite: {
      if (!exportRows(source, rows.rows, error)) return false;
      return true;
    }
    case SourceKind::Delimited:
      // Text sources always succeed here; their problems end up in rows.bad.
      rows = readDelimited(textAsUtf8(bytes));
      return true;
    case SourceKind::CodeList:
      rows = readCodeList(textAsUtf8(bytes), addedAt);
      return true;
  }
  return false;
}

// Writes a readable report into lines and returns true only when the file opens, passes the
// integrity check and has a table 股票 with every field.
bool checkDatabase(const fs::path& file, std::vector<std::string>& lines) {
  lines.clear();
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    lines.push_back("There is no file here.");
    return false;
  }
  {
    std::ifstream in(file, std::ios::binary);
    std::string first(19, '\0');
    // The first 19 bytes are read to test for a Jet header.
    in.read(first.data(), 19);
    if (hasJetHeader(first)) {
      lines.push_back(
          "This is an Access (Jet) database. Brindlow reads it once and keeps the list in an "
          "SQLite file: start Brindlow beside it, or import it into a new file.");
      return false;
    }
  }
  store::Connection db;
  std::string error;
  if (!openSound(db, file, error)) {
    lines.push_back("The file is not a sound SQLite database (" + error +
                    "). Restore it from a backup, or import what can be read into a new file.");
    return false;
  }
  std::vector<std::string> findings;
  store::Statement integrity = db.prepare("PRAGMA integrity_check");
  // integrity_check yields the single row "ok" when nothing is wrong, so only other rows are kept,
  // indented by two spaces.
  while (integrity && integrity.step() == SQLITE_ROW) {
    std::string finding(integrity.text(0));
    if (finding != "ok") findings.push_back("  " + std::move(finding));
  }
  const bool sound = findings.empty();
  lines.emplace_back(sound ? "The database is sound: SQLite's integrity check found nothing wrong."
                           : "SQLite's integrity check found damage:");
  lines.insert(lines.end(), findings.begin(), findings.end());
  TableShape shape;
  // A damaged file still goes on to the shape check, so the report covers both.
  if (!shapeOf(db, shape, error)) {
    lines.push_back("The watch list cannot be kept here: " + error + ".");
    return false;
  }
  store::Statement count = db.prepare("SELECT count(*) FROM " + store::quotedName(kStockTable));
  // If the count cannot be read, the report says 0 rows.
  const std::int64_t rows = count && count.step() == SQLITE_ROW ? count.integer(0) : 0;
  lines.push_back("Table " + std::string(kStockTable) + " has all eight fields and " +
                  std::to_string(rows) + (rows == 1 ? " row." : " rows."));
  return sound;
}

namespace {

bool occupied(const fs::path& path) {
  std::error_code ec;
  // symlink_status also counts a dangling symbolic link as a taken name.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Gives the file a second name that nothing had, without touching its bytes.
bool keepUnder(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  std::error_code ec;
  // On Windows the name is checked first, and copy_file with copy_options::none also refuses an
  // existing target.
  if (occupied(to)) return false;
  fs::copy_file(from, to, fs::copy_options::none, ec);
  return !ec;
#else
  // A hard link gives the same bytes a second name without copying them; EEXIST means the name was
  // taken, and the caller then tries the next name.
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  std::error_code ec;
  // Any other link failure falls back to a copy, which copy_options::none also refuses over an
  // existing file.
  fs::copy_file(from, to, fs::copy_options::none, ec);  // no hard links here
  return !ec;
#endif
}

// Removes the file and its SQLite rollback journal and ignores errors, e.g. "db.mdb.new-123" and
// "db.mdb.new-123-journal".
void removeQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  fs::path journal = path;
  journal += "-journal";
  fs::remove(journal, ec);
}

}  // namespace

// Returns the default result untouched when the file has no Jet header; past that check the result
// stays Failed until the swap succeeds.
Conversion convertAccessDatabase(const fs::path& db) {
  Conversion out;
  {
    std::ifstream in(db, std::ios::binary);
    std::string first(19, '\0');
    in.read(first.data(), 19);
    // Shrinks to the bytes actually read, so a file under 19 bytes is tested only on its real
    // bytes.
    first.resize(static_cast<std::size_t>(in.gcount()));
    if (!hasJetHeader(first)) return out;
  }
  out.result = Conversion::Result::Failed;
  SourceRows rows;
  if (!readAccessStocks(db, rows.rows, out.error)) return out;

  fs::path fresh = db;
  // A random suffix gives the new database a name beside db that is unlikely to be taken.
  fresh += ".new-" + std::to_string(std::random_device{}());
  if (!createStandardDatabase(store::utf8FromPath(fresh))) {
    out.error = "cannot write a new database beside " + store::utf8FromPath(db);
    return out;
  }
  ImportOptions options;
  // Every Access row is copied, repeated codes included.
  options.keepDuplicates = true;
  const ImportReport report = importRows(fresh, rows, options);
  if (!report.ok) {
    removeQuietly(fresh);
    out.error = report.error;
    for (const auto& bad : report.bad)
      out.error += "; row " + std::to_string(bad.line) + ": " + bad.reason;
    return out;
  }
  // The Access file keeps its bytes under its new name before the SQLite file
  // takes the old one, so that db.mdb never goes missing.
  fs::path kept = db;
  kept += ".access";
  // Tries db.access, then db.access.2, db.access.3 and so on up to db.access.999; a failure while
  // the name is still free is not a clash, so the loop stops at once.
  for (int n = 2; !keepUnder(db, kept); ++n) {
    if (n > 999 || !occupied(kept)) {
      removeQuietly(fresh);
      out.error = "cannot keep the Access file beside " + store::utf8FromPath(db);
      return out;
    }
    kept = db;
    kept += ".access." + std::to_string(n);
  }
  std::error_code ec;
  // The new file takes db's name; on failure the kept name is removed again and db still holds the
  // Access bytes.
  fs::rename(fresh, db, ec);
  if (ec) {
    fs::remove(kept, ec);
    removeQuietly(fresh);
    out.error = "cannot put the converted database in place: " + ec.message();
    return out;
  }
  out.result = Conversion::Result::Converted;
  out.keptAs = kept;
  // The count of rows written into the new file.
  out.rows = report.added;
  return out;
}

}  // namespace brindlow::transfer
