// The store's value forms: the readings of numbers, date-times and yes/no
// texts, declared types, and the text and write forms of each kind. Each
// reading is compared with one of its own, written from the rules the
// store's headers state rather than from its code: numbers by a grammar and
// strtod, date-times by regular expressions and the calendar of
// shell/values, affinities the way SQLite's sqlite3AffinityType scans a type.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/values/codepage.h"
#include "shell/values/datetime.h"
#include "watchlist/stock_store_parse.h"
#include "watchlist/stock_store_values.h"

namespace {

namespace store = brindlow::store;
using store::CivilTime;
using store::Numeric;
using store::StoredValue;
using store::ValueKind;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string_view trim(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && isSpace(s[first])) ++first;
  while (last > first && isSpace(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// ---------------------------------------------------------------- numbers

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool plainNumber(std::string_view s, bool& integral, bool& nonzeroDigit) {
  std::size_t i = 0;
  integral = true;
  nonzeroDigit = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) nonzeroDigit |= s[i++] != '0', ++digits;
  if (i < s.size() && s[i] == '.') {
    integral = false;
    ++i;
    while (i < s.size() && isDigit(s[i])) nonzeroDigit |= s[i++] != '0', ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    integral = false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == s.size();
}

std::optional<Numeric> expectedNumber(std::string_view text) {
  const std::string s(trim(text));
  bool integral = false;
  bool nonzeroDigit = false;
  if (!plainNumber(s, integral, nonzeroDigit)) return std::nullopt;
  if (integral) {
    errno = 0;
    const long long value = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == 0) return Numeric{true, value, 0};
  }
  const double value = std::strtod(s.c_str(), nullptr);
  if (std::isinf(value) || (value == 0 && nonzeroDigit)) return std::nullopt;
  return Numeric{false, 0, value};
}

bool sameNumber(const std::optional<Numeric>& a, const std::optional<Numeric>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->isInteger != b->isInteger) return false;
  if (a->isInteger) return a->integer == b->integer;
  return std::memcmp(&a->real, &b->real, sizeof(double)) == 0;
}

double valueOf(const Numeric& n) { return n.isInteger ? static_cast<double>(n.integer) : n.real; }

// ---------------------------------------------------------------- date-times

bool validDate(int year, int month, int day) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const brindlow::CivilDate back =
      brindlow::civilFromDays(brindlow::daysFromCivil(year, month, day));
  return back.year == year && back.month == month && back.day == day;
}

int field(const std::ssub_match& match, int absent = 0) {
  return match.matched ? std::stoi(match.str()) : absent;
}

std::optional<CivilTime> expectedDateTime(std::string_view text) {
  static const std::string clock = "([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\\.[0-9]+)?)?";
  static const std::regex bare("^" + clock + "$");
  static const std::regex iso("^([0-9]{1,4})([-/])([0-9]{1,2})\\2([0-9]{1,2})(?:[ T]" + clock +
                              ")?Z?$");
  static const std::regex chinese(
      "^([0-9]{1,4})年([0-9]{1,2})月([0-9]{1,2})日"
      "(?:([0-9]{1,2})时(?:([0-9]{1,2})分(?:([0-9]{1,2})秒)?)?)?$");
  const std::string s(trim(text));
  std::smatch m;
  CivilTime t{};
  if (std::regex_match(s, m, bare)) {
    t = CivilTime{1899, 12, 30, field(m[1]), field(m[2]), field(m[3])};
  } else if (std::regex_match(s, m, iso)) {
    t = CivilTime{field(m[1]), field(m[3]), field(m[4]), field(m[5]), field(m[6]), field(m[7])};
  } else if (std::regex_match(s, m, chinese)) {
    t = CivilTime{field(m[1]), field(m[2]), field(m[3]), field(m[4]), field(m[5]), field(m[6])};
  } else {
    return std::nullopt;
  }
  if (!validDate(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return t;
}

std::string formOf(const CivilTime& t) {
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return out;
}

// A serial number read as a date lies within half a second of the date read.
void checkSerial(double serial) {
  const auto t = store::civilFromSerial(serial);
  if (!std::isfinite(serial)) {
    FUZZ_CHECK(!t);
    return;
  }
  const double ole = serial >= 1000000.0 ? serial - 2415018.5 : serial;
  if (!t) {
    // Only before 1 January 100 or from 31 December 9999 23:59:59.5 on.
    FUZZ_CHECK(ole <= -657435.0 || ole >= 2958466.0 - 0.5 / 86400);
    return;
  }
  FUZZ_CHECK(validDate(t->year, t->month, t->day));
  FUZZ_CHECK(t->hour <= 23 && t->minute <= 59 && t->second <= 59);
  const double back =
      brindlow::makeDateTime(t->year, t->month, t->day, t->hour, t->minute, t->second).days;
  // The whole part of an OLE date names the day and the fraction, whatever
  // its sign, the time: -1.25 is 29 December 1899 06:00, and between -1 and 0
  // lies 30 December 1899 as between 0 and 1. makeDateTime counts the same
  // way; on a line of time the two are within half a second.
  const auto line = [](double d) { return std::trunc(d) + std::fabs(d - std::trunc(d)); };
  FUZZ_CHECK(std::fabs(line(back) - line(ole)) <= 0.5 / 86400 + std::fabs(ole) * 1e-15);
}

// ---------------------------------------------------------------- yes/no

std::optional<bool> expectedYesNo(std::string_view text) {
  std::string word;
  for (char c : trim(text)) word += upper(c);
  if (word == "TRUE" || word == "YES" || word == "ON") return true;
  if (word == "FALSE" || word == "NO" || word == "OFF") return false;
  if (auto n = expectedNumber(text)) return valueOf(*n) != 0;
  return std::nullopt;
}

// ---------------------------------------------------------------- currency

// The units with a point four digits from the right, trailing zeros and a
// bare point dropped.
std::string expectedCurrency(std::int64_t units) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(units));
  std::string s = digits;
  const bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  while (s.size() < 5) s.insert(0, "0");
  s.insert(s.size() - 4, ".");
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return (negative ? "-" : "") + s;
}

// ---------------------------------------------------------------- kinds

// sqlite3AffinityType's scan: a rolling window of the last four letters.
ValueKind sqliteAffinity(std::string_view declared) {
  std::uint32_t h = 0;
  ValueKind kind = ValueKind::NumericAffinity;
  for (char c : declared) {
    h = (h << 8) + static_cast<unsigned char>(upper(c));
    if ((h & 0x00FFFFFF) == (('I' << 16) | ('N' << 8) | 'T')) return ValueKind::IntegerAffinity;
    const auto is = [h](const char* w) {
      return h == static_cast<std::uint32_t>((w[0] << 24) | (w[1] << 16) | (w[2] << 8) | w[3]);
    };
    if (is("CHAR") || is("CLOB") || is("TEXT")) {
      kind = ValueKind::TextAffinity;
    } else if (is("BLOB") &&
               (kind == ValueKind::NumericAffinity || kind == ValueKind::RealAffinity)) {
      kind = ValueKind::BlobAffinity;
    } else if ((is("REAL") || is("FLOA") || is("DOUB")) && kind == ValueKind::NumericAffinity) {
      kind = ValueKind::RealAffinity;
    }
  }
  return kind;
}

bool isAffinity(ValueKind k) {
  return k == ValueKind::TextAffinity || k == ValueKind::IntegerAffinity ||
         k == ValueKind::RealAffinity || k == ValueKind::NumericAffinity ||
         k == ValueKind::BlobAffinity;
}

// The declared type holds a name once bracketed sizes and white space go.
bool hasTypeName(std::string_view declared) {
  int depth = 0;
  for (char c : declared) {
    if (c == '(') ++depth;
    if (depth > 0) {
      if (c == ')') --depth;
      continue;
    }
    if (!isSpace(c)) return true;
  }
  return false;
}

void checkKind(std::string_view declared) {
  const ValueKind kind = store::kindOfDeclaredType(declared);
  FUZZ_CHECK((kind == ValueKind::Untyped) == !hasTypeName(declared));
  if (isAffinity(kind)) FUZZ_CHECK(kind == sqliteAffinity(declared));
  std::string lower(declared);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  FUZZ_CHECK(store::kindOfDeclaredType(lower) == kind);
}

// ---------------------------------------------------------------- text forms

constexpr ValueKind kKinds[] = {
    ValueKind::Text,
    ValueKind::Integer,
    ValueKind::Byte,
    ValueKind::Single,
    ValueKind::Double,
    ValueKind::Decimal,
    ValueKind::Currency,
    ValueKind::DateTime,
    ValueKind::YesNo,
    ValueKind::Blob,
    ValueKind::Untyped,
    ValueKind::TextAffinity,
    ValueKind::IntegerAffinity,
    ValueKind::RealAffinity,
    ValueKind::NumericAffinity,
    ValueKind::BlobAffinity,
};

std::string fixed(double x, int decimals) {
  const int n = std::snprintf(nullptr, 0, "%.*f", decimals, x);
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%.*f", decimals, x);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Whole and in 64 bits, halves to even.
std::optional<std::int64_t> nearestInteger(const Numeric& n) {
  if (n.isInteger) return n.integer;
  const double r = std::nearbyint(n.real);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

// The named kinds that store a value of their own, not the text: its text
// form, written again, stores the same value. Currency only while a double
// holds its ten-thousandths exactly.
bool roundTrips(ValueKind kind, const StoredValue& value) {
  switch (kind) {
    case ValueKind::Integer:
    case ValueKind::Byte:
    case ValueKind::Single:
    case ValueKind::Double:
    case ValueKind::Decimal:
    case ValueKind::DateTime:
    case ValueKind::YesNo:
      return true;
    case ValueKind::Currency:
      return std::fabs(value.real) < 1e11;
    default:
      return false;
  }
}

// A text value of a column of each kind: the number kinds show a number, the
// others as the headers say; what is written comes back the same when its
// text form is written again.
void checkForms(const std::string& utf8, bool checkDates) {
  const StoredValue text = StoredValue::ofText(utf8);
  const brindlow::Text asStored = brindlow::utf8ToGbk(utf8);
  const auto number = expectedNumber(utf8);
  const auto integer = number ? nearestInteger(*number) : std::nullopt;
  const auto date = checkDates ? expectedDateTime(utf8) : std::nullopt;
  const auto yesNo = expectedYesNo(utf8);

  FUZZ_CHECK(store::textForm(ValueKind::Text, text) == asStored);
  FUZZ_CHECK(store::textForm(ValueKind::TextAffinity, text) == asStored);
  FUZZ_CHECK(store::textForm(ValueKind::Untyped, text) == asStored);
  FUZZ_CHECK(store::textForm(ValueKind::Blob, text) == "[BLOB]");
  FUZZ_CHECK(store::textForm(ValueKind::BlobAffinity, text) == "UN_KNOW");
  FUZZ_CHECK(store::textForm(ValueKind::Integer, text) ==
             (integer ? std::to_string(*integer) : asStored));
  FUZZ_CHECK(store::textForm(ValueKind::IntegerAffinity, text) ==
             (integer ? std::to_string(*integer) : "UN_KNOW"));
  FUZZ_CHECK(store::textForm(ValueKind::Double, text) ==
             (number ? fixed(valueOf(*number), 8) : asStored));
  FUZZ_CHECK(store::textForm(ValueKind::NumericAffinity, text) ==
             (number ? fixed(valueOf(*number), 8) : "UN_KNOW"));
  if (checkDates) {
    FUZZ_CHECK(store::textForm(ValueKind::DateTime, text) == (date ? formOf(*date) : asStored));
  }
  FUZZ_CHECK(store::textForm(ValueKind::YesNo, text) ==
             (yesNo ? (*yesNo ? "TRUE" : "FALSE") : asStored));

  for (ValueKind kind : kKinds) {
    const auto written = store::valueForWrite(kind, utf8);
    if (kind == ValueKind::Integer) FUZZ_CHECK(written.has_value() == integer.has_value());
    if (kind == ValueKind::Double) FUZZ_CHECK(written.has_value() == number.has_value());
    if (kind == ValueKind::DateTime && checkDates) {
      FUZZ_CHECK(written.has_value() == date.has_value());
    }
    if (kind == ValueKind::YesNo) FUZZ_CHECK(written.has_value() == yesNo.has_value());
    if (kind == ValueKind::Blob) FUZZ_CHECK(!written);
    if (!written || !roundTrips(kind, *written)) continue;
    const brindlow::Text shown = store::textForm(kind, *written);
    const auto again = store::valueForWrite(kind, brindlow::gbkToUtf8(shown));
    FUZZ_CHECK_SHOW(again.has_value(), shown);
    FUZZ_CHECK_SHOW(store::textForm(kind, *again) == shown, shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  FUZZ_CHECK_SHOW(sameNumber(store::parseNumber(text), expectedNumber(text)), text);
  FUZZ_CHECK_SHOW(store::parseYesNo(text) == expectedYesNo(text), text);
  // Longer texts are no date-time but for long fractions of a second, and
  // the regular expressions would take their time over them.
  const bool checkDates = trim(text).size() <= 64;
  if (checkDates) FUZZ_CHECK_SHOW(store::parseDateTime(text) == expectedDateTime(text), text);
  checkKind(text);
  const std::string upToZero = text.substr(0, text.find('\0'));
  checkForms(upToZero, trim(upToZero).size() <= 64);

  if (size >= 8) {
    double serial;
    std::memcpy(&serial, data, sizeof serial);
    checkSerial(serial);
    std::int64_t units;
    std::memcpy(&units, data, sizeof units);
    FUZZ_CHECK(store::currencyText(units) == expectedCurrency(units));
  }
  return 0;
}
