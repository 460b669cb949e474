#pragma once
// Readings of the texts found in db.mdb and written into it: numbers,
// currency amounts, date-times and yes/no values. The database may come from
// any program, so every reading takes any bytes and refuses what it does not
// know rather than guessing.

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/values/text.h"

namespace brindlow::store {

// ASCII only, whatever the process's locale: the bytes of a GBK or UTF-8
// text beyond ASCII are never letters or white space here.
inline bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// White space (space, \t, \n, \v, \f, \r) cut from both ends.
std::string_view trimmed(std::string_view s);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// ---------------------------------------------------------------- numbers

struct Numeric {
  bool isInteger = false;
  std::int64_t integer = 0;  // when isInteger
  double real = 0;           // otherwise
};

// A whole text, white space around it aside, that is one plain decimal
// number: an optional sign, digits with an optional point, an optional
// exponent ("12", "-3.5", "+.5", "1e3"). An integer that fits 64 bits stays
// an integer; anything else is the nearest double. No words such as "inf", no
// hexadecimal, no digit grouping, no trailing rubbish, nothing out of range
// (too large for a double, or so small that it would round to zero).
std::optional<Numeric> parseNumber(std::string_view s);
double realOf(const Numeric& n);
// The nearest integer, halves to even (as OLE converts a double to an
// integer); nothing when it does not fit 64 bits.
std::optional<std::int64_t> roundedInteger(const Numeric& n);

// ---------------------------------------------------------------- currency

// A currency value is a count of ten-thousandths in 64 bits, as OLE's CY.
inline constexpr std::int64_t kCurrencyScale = 10000;
// The number rounded to ten-thousandths (halves to even); nothing out of range.
std::optional<std::int64_t> currencyUnits(const Numeric& n);
// As VarBstrFromCy writes a currency value in a Chinese locale: no symbol, no
// grouping, "." and up to four decimals without trailing zeros ("-12.5").
Text currencyText(std::int64_t units);

// ---------------------------------------------------------------- date-times

struct CivilTime {
  int year, month, day, hour, minute, second;
  bool operator==(const CivilTime&) const = default;
};

// A date of the years 100 to 9999 that the calendar has, and a time of day
// from 00:00:00 to 23:59:59.
bool validCivil(const CivilTime& t);

// A number in a date column: an OLE date, or from 1,000,000 on a Julian day
// number (SQLite's julianday()): an OLE date of a million is the year 4637, a
// Julian day of a million lies before the Christian era. To the nearest
// second; nothing outside the years 100 to 9999.
std::optional<CivilTime> civilFromSerial(double serial);

// The date-time texts found in date columns: ISO 8601 as SQLite writes it
// ("2017-05-13 09:05:03", "2017-05-13T09:05:03.250Z", "2017-05-13"), the
// same with "/" and one-digit fields ("2017/5/13 9:05"), a bare time of day
// ("09:05:03", on 1899-12-30 as OLE has it) and the program's own
// "2017年5月13日9时5分3秒" in UTF-8, trailing time parts left out. Fractions
// of a second are cut off. Nothing for a date the calendar lacks.
std::optional<CivilTime> parseDateTime(std::string_view s);

// "2017-05-13 09:05:03".
Text dateTimeText(const CivilTime& t);

// ---------------------------------------------------------------- yes/no

// "TRUE", "YES", "ON" and "FALSE", "NO", "OFF" in any ASCII case, or a number
// (true when not zero).
std::optional<bool> parseYesNo(std::string_view s);

}  // namespace brindlow::store
