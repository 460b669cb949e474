// The second quote source's answers and the first source's failure test,
// on any bytes. A converted record keeps the shape the rest of the program
// relies on, and written back in the second source's form it converts to the
// same record: no field is lost, shifted or rounded.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "quotes/decimal_text.h"
#include "quotes/first_source.h"
#include "quotes/quote_assignment.h"
#include "quotes/second_source.h"

namespace {

using brindlow::Bytes;
using brindlow::QuoteRecord;
using brindlow::SecondSourceAnswer;
using brindlow::SecondSourceOutcome;
using brindlow::Text;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal as scaleDecimalText writes it: optional "-", digits
// without leading zeros, and a fraction without trailing zeros.
bool isNormalDecimal(const Text& t) {
  if (t.empty()) return true;
  std::size_t p = t[0] == '-' ? 1 : 0;
  const std::size_t wholeStart = p;
  while (p < t.size() && isDigit(t[p])) ++p;
  const std::size_t whole = p - wholeStart;
  if (whole == 0 || (whole > 1 && t[wholeStart] == '0')) return false;
  if (p == t.size()) return t != "-0";
  if (t[p] != '.' || p + 1 == t.size()) return false;
  for (std::size_t q = p + 1; q < t.size(); ++q) {
    if (!isDigit(t[q])) return false;
  }
  return t.back() != '0';
}

// The inverse of scaling by 10^places, for a normal decimal.
Text unscaled(const Text& t, std::size_t places) {
  if (t.empty()) return t;
  const bool negative = t[0] == '-';
  Text digits = t.substr(negative ? 1 : 0);
  const std::size_t point = digits.find('.');
  Text whole = digits.substr(0, point);
  const Text fraction = point == Text::npos ? Text() : digits.substr(point + 1);
  if (whole.size() <= places) whole.insert(0, places + 1 - whole.size(), '0');
  return (negative ? "-" : "") + whole.substr(0, whole.size() - places) + "." +
         whole.substr(whole.size() - places) + fraction;
}

bool isDate(const Text& t) {
  return t.size() == 10 && t[4] == '-' && t[7] == '-' && isDigit(t[0]) && isDigit(t[9]);
}

bool isTime(const Text& t) { return t.size() == 8 && t[2] == ':' && t[5] == ':'; }

Text digitsOf(const Text& t) {
  Text digits;
  for (const char c : t) {
    if (isDigit(c)) digits += c;
  }
  return digits;
}

// The record written back as the second source would send it, under the
// same name (a Shanghai index's volume is not scaled). Field 35 stays empty,
// so the turnover comes back from 37.
Text secondSourceForm(const Text& name, const QuoteRecord& r) {
  const std::size_t lotPower = name.rfind("sh000", 0) == 0 ? 0 : 2;
  Text f[41];
  f[1] = r[0];
  f[5] = r[1];
  f[4] = r[2];
  f[3] = r[3];
  f[33] = r[4];
  f[34] = r[5];
  f[6] = unscaled(r[8], lotPower);
  f[37] = unscaled(r[9], 4);
  f[40] = r[32] == "03" ? "S" : r[32] == "-3" ? "D" : "";
  // Bids at 9-18, asks at 19-28, each (price, lots); the record has them
  // as (shares, price) at 10-19 and 20-29.
  for (std::size_t at = 10; at < 30; at += 2) {
    f[at - 1] = r[at + 1];
    f[at] = unscaled(r[at], lotPower);
  }
  f[30] = digitsOf(r[30]) + digitsOf(r[31]);
  Text value;
  for (std::size_t i = 0; i < 41; ++i) value += (i > 0 ? "~" : "") + f[i];
  return "v_" + name + "=\"" + value + "\";\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes answer(data, data + size);

  FUZZ_CHECK(brindlow::isFirstSourceFailure(200, answer) ==
             !brindlow::holdsFirstSourceRecord(answer));
  FUZZ_CHECK(brindlow::isFirstSourceFailure(0, answer));
  FUZZ_CHECK(brindlow::isFirstSourceFailure(403, answer));

  const SecondSourceAnswer parsed = brindlow::parseSecondSourceRecord(answer);
  FUZZ_CHECK(brindlow::readSecondSourceAnswer(200, answer) == parsed);
  FUZZ_CHECK(brindlow::readSecondSourceAnswer(0, answer).outcome ==
             SecondSourceOutcome::SourceFailure);
  if (parsed.outcome != SecondSourceOutcome::Record) {
    FUZZ_CHECK(parsed.record == QuoteRecord{});
    return 0;
  }

  const QuoteRecord& r = parsed.record;
  FUZZ_CHECK(r[32] == "00" || r[32] == "03" || r[32] == "-3");
  FUZZ_CHECK(r[6] == r[11]);  // best bid: the first bid's price
  FUZZ_CHECK(r[7] == r[21]);  // best ask: the first ask's price
  FUZZ_CHECK_SHOW(isNormalDecimal(r[8]), r[8]);
  FUZZ_CHECK_SHOW(isNormalDecimal(r[9]), r[9]);
  for (std::size_t i = 10; i < 30; i += 2) FUZZ_CHECK_SHOW(isNormalDecimal(r[i]), r[i]);
  FUZZ_CHECK((r[30].empty() && r[31].empty()) || (isDate(r[30]) && isTime(r[31])));

  const Text name =
      brindlow::findQuoteAssignment(brindlow::bytesToText(answer), "v_", true).value().name;
  const Text again = secondSourceForm(name, r);
  const SecondSourceAnswer reread = brindlow::parseSecondSourceRecord(brindlow::textToBytes(again));
  FUZZ_CHECK_SHOW(reread.outcome == SecondSourceOutcome::Record && reread.record == r, again);
  return 0;
}
