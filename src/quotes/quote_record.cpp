#include "quotes/quote_record.h"

#include <string>

namespace brindlow {

namespace {

constexpr std::size_t kFieldCount = std::tuple_size_v<QuoteRecord>;

// The service appends post-close trading figures as a 34th field "D|...".
// It is dropped whatever the count: a record whose name swallowed a comma
// (UTF-8 read as GBK) then comes out one field short and is rejected, rather
// than read with every figure taken from its neighbour's field.
bool isPostCloseField(const Text& field) { return textEquals(textLeft(field, 2), "D|"); }

}  // namespace

namespace {

TextArray recordFields(const Bytes& answer) {
  const Text text = bytesToText(answer);
  const Integer length = textLength(text);
  const Integer openingQuote = findText(text, "\"");
  // Without a double quote the count is length + 1, which keeps the whole text;
  // the closing mark holds a double quote, so it cannot be found there either.
  const Text tail = textRight(text, length - openingQuote);
  const Integer closingMark = findText(tail, "\";");
  // Without a closing mark the count is -2 and the body is empty.
  const Text body = textLeft(tail, closingMark - 1);
  TextArray fields = splitText(body, ",");
  if (!fields.empty() && isPostCloseField(fields.back())) fields.pop_back();
  return fields;
}

}  // namespace

std::optional<QuoteRecord> parseQuoteRecord(const Bytes& answer) {
  TextArray fields = recordFields(answer);
  if (fields.size() != kFieldCount) return std::nullopt;
  QuoteRecord record;
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = std::move(fields[i]);
  return record;
}

std::string whyRejected(const Bytes& answer) {
  if (answer.empty()) return "no answer";
  return "a record of " + std::to_string(recordFields(answer).size()) + " fields in " +
         std::to_string(answer.size()) + " bytes";
}

}  // namespace brindlow
