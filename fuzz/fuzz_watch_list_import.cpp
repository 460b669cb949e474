// The readers of imported text files: CSV/TSV with a header line and broker
// lists of codes, in UTF-8 or GBK. Whatever the bytes, every row and every
// bad line has a line number within the text, a list of codes yields only six
// digits of an A share with one of the two exchanges, and what the delimited
// reader accepts comes back unchanged through the writer, as CSV and as TSV.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "watchlist/watch_list_transfer.h"

namespace {

namespace transfer = brindlow::transfer;
using brindlow::StockField;

int lineCount(std::string_view text) {
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

void checkLines(const transfer::SourceRows& read, int lines) {
  for (const auto& row : read.rows) FUZZ_CHECK(row.line >= 1 && row.line <= lines);
  for (const auto& bad : read.bad) {
    FUZZ_CHECK(bad.line >= 1 && bad.line <= lines);
    FUZZ_CHECK(!bad.reason.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = transfer::textAsUtf8(bytes);
  const int lines = lineCount(text);

  const transfer::SourceRows codes = transfer::readCodeList(text, "t");
  checkLines(codes, lines);
  for (const auto& row : codes.rows) {
    const auto& code = row[StockField::Code];
    FUZZ_CHECK(code && code->size() == 6);
    FUZZ_CHECK(
        std::all_of(code->begin(), code->end(), [](char c) { return c >= '0' && c <= '9'; }));
    const auto& exchange = row[StockField::Exchange];
    FUZZ_CHECK(exchange == "上海证券交易所" || exchange == "深圳证券交易所");
  }

  const transfer::SourceRows table = transfer::readDelimited(text);
  checkLines(table, lines);
  for (const auto format : {transfer::TextFormat::Csv, transfer::TextFormat::Tsv}) {
    const std::string written = transfer::formatRows(table.rows, format);
    const transfer::SourceRows again = transfer::readDelimited(written);
    FUZZ_CHECK_SHOW(again.bad.empty(), written);
    FUZZ_CHECK_SHOW(again.rows == table.rows, written);
  }
  return 0;
}
