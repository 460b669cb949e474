/*
 * Turns the texts and numbers of the store into typed values and back: numbers through
 * std::from_chars, currency as a 64-bit count of ten-thousandths, date-times from serial numbers
 * or several text layouts, and yes/no words. Each date reader takes a std::string_view by
 * reference, consumes the prefix it recognises and reports success, so a layout is a chain of such
 * reads. A failed read may leave the view partly consumed, so parseDateTime restarts from the
 * whole text for each layout. Every date must pass validCivil before it is returned.
 */
#include "watchlist/stock_store_parse.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <system_error>

#include "shell/values/datetime.h"

namespace brindlow::store {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The range of a 64-bit integer, as doubles: [-2^63, 2^63).
constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63

std::optional<std::int64_t> int64Of(double whole) {
  // The negated range test also refuses NaN, which fails every comparison. 2^63 is a double but
  // not an int64, so the upper bound is exclusive and the cast cannot overflow.
  if (!(whole >= -kInt64Limit && whole < kInt64Limit)) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

// Julian day numbers from here on; smaller numbers are OLE dates.
constexpr double kJulianDayThreshold = 1000000.0;
constexpr double kJulianDayOfOleEpoch = 2415018.5;  // 1899-12-30 00:00
// Outside 1 January 100 to 31 December 9999 there is no date to show.
constexpr double kFirstOleDay = -657435.0;
constexpr double kPastLastOleDay = 2958466.0;
constexpr std::int64_t kSecondsPerDay = 86400;

// An OLE date, to the nearest second; the fraction counts forward from the
// day even for negative dates.
std::optional<CivilTime> civilFromOle(double ole) {
  if (!std::isfinite(ole) || ole <= kFirstOleDay || ole >= kPastLastOleDay) return std::nullopt;
  const double whole = std::trunc(ole);
  std::int64_t days = static_cast<std::int64_t>(whole);
  // The seconds are measured from the truncated day, so -1.25 gives day -1 plus a quarter day:
  // 21600 seconds, which is 06:00:00.
  std::int64_t seconds = std::llround(std::fabs(ole - whole) * static_cast<double>(kSecondsPerDay));
  // Rounding can reach a whole day: 0.999999999 of a day rounds to 86400 seconds, which becomes
  // 00:00:00 of the next day.
  if (seconds >= kSecondsPerDay) {
    days += 1;
    seconds -= kSecondsPerDay;
  }
  const CivilDate date = civilFromDays(days - kOleDaysBeforeUnixEpoch);
  const CivilTime t{static_cast<int>(date.year),
                    date.month,
                    date.day,
                    static_cast<int>(seconds / 3600),
                    static_cast<int>(seconds / 60 % 60),
                    static_cast<int>(seconds % 60)};
  if (!validCivil(t)) return std::nullopt;
  return t;
}

// Reads 1 to maxDigits decimal digits.
bool readNumber(std::string_view& s, int maxDigits, int& value) {
  // At most maxDigits digits are taken, so "123" read with two digits gives 12 and leaves "3".
  // With no leading digit the view is untouched and the result is false.
  int digits = 0;
  value = 0;
  while (!s.empty() && digits < maxDigits && isDigit(s.front())) {
    value = value * 10 + (s.front() - '0');
    s.remove_prefix(1);
    ++digits;
  }
  return digits > 0;
}

bool readLiteral(std::string_view& s, std::string_view literal) {
  if (s.substr(0, literal.size()) != literal) return false;
  s.remove_prefix(literal.size());
  return true;
}

// "HH:MM[:SS[.fff]]" with one- or two-digit fields; a fraction of a second is
// cut off.
bool readClock(std::string_view& s, CivilTime& t) {
  if (!readNumber(s, 2, t.hour) || !readLiteral(s, ":") || !readNumber(s, 2, t.minute)) {
    return false;
  }
  if (readLiteral(s, ":")) {
    if (!readNumber(s, 2, t.second)) return false;
    if (readLiteral(s, ".")) {
      int ignored = 0;
      if (!readNumber(s, 9, ignored)) return false;
      while (!s.empty() && isDigit(s.front())) s.remove_prefix(1);
    }
  }
  return true;
}

// "2017年5月13日9时5分3秒" after the year; trailing time parts may be left out.
bool readChineseDate(std::string_view& rest, CivilTime& t) {
  if (!readNumber(rest, 2, t.month) || !readLiteral(rest, "月") || !readNumber(rest, 2, t.day) ||
      !readLiteral(rest, "日")) {
    return false;
  }
  // Once a time part's digits are present, its character must follow. "9时5" fails, while "9时"
  // alone stops after the hour.
  if (readNumber(rest, 2, t.hour)) {
    if (!readLiteral(rest, "时")) return false;
    if (readNumber(rest, 2, t.minute)) {
      if (!readLiteral(rest, "分")) return false;
      if (readNumber(rest, 2, t.second) && !readLiteral(rest, "秒")) return false;
    }
  }
  return true;
}

// "-05-13[ 09:05:03][Z]" or "/5/13 9:05" after the year.
bool readIsoDate(std::string_view& rest, CivilTime& t) {
  const char separator = rest.empty() ? '\0' : rest.front();
  // The first separator must also appear between month and day: "/5/13" passes, "-05/13" does not.
  if (separator != '-' && separator != '/') return false;
  rest.remove_prefix(1);
  if (!readNumber(rest, 2, t.month) || rest.empty() || rest.front() != separator) return false;
  rest.remove_prefix(1);
  if (!readNumber(rest, 2, t.day)) return false;
  if (!rest.empty() && (rest.front() == ' ' || rest.front() == 'T')) {
    rest.remove_prefix(1);
    if (!readClock(rest, t)) return false;
  }
  // The result of the optional UTC mark is ignored. Any other trailing text stays in rest, where
  // the caller refuses it.
  readLiteral(rest, "Z");
  return true;
}

}  // namespace

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return true;
}

std::optional<Numeric> parseNumber(std::string_view s) {
  s = trimmed(s);
  if (s.empty()) return std::nullopt;
  // This filter refuses texts that from_chars would read as a double, such as "inf" or "nan",
  // before either conversion runs.
  for (char c : s) {
    if (!isDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
      return std::nullopt;
    }
  }
  // from_chars knows no leading "+".
  if (s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  }
  const char* end = s.data() + s.size();
  std::int64_t integer = 0;
  // The integer reading is tried first. "42" stays an integer, while "1e3" stops at the e and
  // "99999999999999999999" is out of range, so both fall through to the double reading.
  const auto [integerEnd, integerError] = std::from_chars(s.data(), end, integer);
  if (integerError == std::errc() && integerEnd == end) return Numeric{true, integer, 0};
  double real = 0;
  const auto [realEnd, realError] = std::from_chars(s.data(), end, real);
  if (realError != std::errc() || realEnd != end || !std::isfinite(real)) return std::nullopt;
  return Numeric{false, 0, real};
}

double realOf(const Numeric& n) { return n.isInteger ? static_cast<double>(n.integer) : n.real; }

std::optional<std::int64_t> roundedInteger(const Numeric& n) {
  if (n.isInteger) return n.integer;
  // nearbyint rounds in the current rounding mode, which by default rounds halves to even: 2.5
  // gives 2 and 3.5 gives 4.
  return int64Of(std::nearbyint(n.real));
}

std::optional<std::int64_t> currencyUnits(const Numeric& n) {
  // An integer is scaled exactly, but only up to INT64_MAX / 10000, which is 922337203685477 whole
  // units, so the multiplication cannot overflow.
  constexpr std::int64_t kWholeLimit = INT64_MAX / kCurrencyScale;
  if (n.isInteger) {
    if (n.integer > kWholeLimit || n.integer < -kWholeLimit) return std::nullopt;
    return n.integer * kCurrencyScale;
  }
  return int64Of(std::nearbyint(n.real * static_cast<double>(kCurrencyScale)));
}

Text currencyText(std::int64_t units) {
  const bool negative = units < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  constexpr auto kScale = static_cast<std::uint64_t>(kCurrencyScale);
  Text out = negative ? "-" : "";
  out += std::to_string(magnitude / kScale);
  const std::uint64_t fraction = magnitude % kScale;
  if (fraction != 0) {
    char digits[16];
    // The fraction is below 10000, so four zero-padded digits suffice. Trailing zeros are then
    // cut, so -125000 units give "-12" and "5000", which becomes "-12.5".
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string_view view(digits, 4);
    while (view.back() == '0') view.remove_suffix(1);
    out += '.';
    out += view;
  }
  return out;
}

bool validCivil(const CivilTime& t) {
  // February is listed with 29 days and shortened for a common year. Leap years follow the
  // Gregorian rule: 1900 is not one, 2000 is.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < 100 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1) return false;
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  const int days = t.month == 2 && !leap ? 28 : kDays[t.month - 1];
  return t.day <= days && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
         t.second >= 0 && t.second < 60;
}

std::optional<CivilTime> civilFromSerial(double serial) {
  return civilFromOle(serial >= kJulianDayThreshold ? serial - kJulianDayOfOleEpoch : serial);
}

std::optional<CivilTime> parseDateTime(std::string_view s) {
  s = trimmed(s);
  CivilTime t{1899, 12, 30, 0, 0, 0};
  std::string_view rest = s;
  // rest.empty() refuses a clock followed by anything. A year-first date fails here because its
  // first two digits are not followed by a colon.
  if (readClock(rest, t) && rest.empty()) {
    if (!validCivil(t)) return std::nullopt;
    return t;
  }
  // The fields are reset because the failed clock reading may have filled the hour and minute. A
  // date without a time keeps 00:00:00.
  t = CivilTime{0, 0, 0, 0, 0, 0};
  rest = s;
  if (!readNumber(rest, 4, t.year)) return std::nullopt;
  const bool read = readLiteral(rest, "年") ? readChineseDate(rest, t) : readIsoDate(rest, t);
  if (!read || !rest.empty() || !validCivil(t)) return std::nullopt;
  return t;
}

Text dateTimeText(const CivilTime& t) {
  char out[80];
  const int n = std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month,
                              t.day, t.hour, t.minute, t.second);
  return Text(out, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::optional<bool> parseYesNo(std::string_view s) {
  s = trimmed(s);
  for (std::string_view word : {"TRUE", "YES", "ON"}) {
    if (equalsIgnoringAsciiCase(s, word)) return true;
  }
  for (std::string_view word : {"FALSE", "NO", "OFF"}) {
    if (equalsIgnoringAsciiCase(s, word)) return false;
  }
  // Any other number decides by zero: "0" is false, while "2.5" and "-1" are true. Empty or
  // unknown text gives nothing.
  if (auto n = parseNumber(s)) return realOf(*n) != 0;
  return std::nullopt;
}

}  // namespace brindlow::store
