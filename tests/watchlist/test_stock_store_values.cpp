// The value forms of the store on their own: declared types to kinds, the
// text form of each kind, what a written text becomes, and the readings of
// numbers, date-times and yes/no values behind them.

#include "watchlist/stock_store_values.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "shell/values/codepage.h"
#include "watchlist/stock_store_parse.h"

namespace brindlow::store {
namespace {

using K = ValueKind;

// kindOfDeclaredType first matches a list of named types, ignoring case, spacing and a size in
// brackets. Only then does it use SQLite's affinity rules, in order: INT gives integer; CHAR, CLOB
// or TEXT give text; BLOB gives blob; REAL, FLOA or DOUB give real; anything else is numeric. So
// "FLOATING POINT" is integer through its INT, "文本" is numeric, and an empty type is Untyped, not
// blob, because it is named.
TEST(StoreValueKinds, NamedTypesFirstThenSqliteAffinity) {
  struct Case {
    const char* declared;
    ValueKind kind;
  } cases[] = {
      // Named: as the store always read them.
      {"TEXT", K::Text},
      {"varchar( 255 )", K::Text},
      {"NVARCHAR", K::Text},
      {"CHARACTER(20)", K::Text},
      {"CLOB", K::Text},
      {"character  varying", K::Text},
      {"INTEGER", K::Integer},
      {"BIGINT", K::Integer},
      {"COUNTER", K::Integer},
      {"BYTE", K::Byte},
      {"SINGLE", K::Single},
      {"FLOAT", K::Double},
      {"DOUBLE PRECISION", K::Double},
      {"REAL", K::Double},
      {"NUMERIC(10,2)", K::Decimal},
      {"DECIMAL(10, 2)", K::Decimal},
      {"CURRENCY", K::Currency},
      {"DATETIME", K::DateTime},
      {"YESNO", K::YesNo},
      {"BLOB", K::Blob},
      {"OLEOBJECT", K::Blob},
      {"", K::Untyped},
      {"  ", K::Untyped},
      // Not named: SQLite's affinity rules, in their order.
      {"INTEGER UNSIGNED", K::IntegerAffinity},
      {"UNSIGNED INTEGER", K::IntegerAffinity},
      {"FLOATING POINT", K::IntegerAffinity},  // "INT" wins over "FLOA"
      {"VARCHAR2(10)", K::TextAffinity},
      {"NATIONAL VARCHAR(20)", K::TextAffinity},
      {"nvarchar2", K::TextAffinity},
      {"TINYTEXT", K::TextAffinity},
      {"LONGBLOB", K::BlobAffinity},
      {"MEDIUMBLOB", K::BlobAffinity},
      {"FLOAT(53)", K::Double},  // named; the size is left out
      {"DOUBLE UNSIGNED", K::RealAffinity},
      {"REAL8", K::RealAffinity},
      {"FLOAT64", K::RealAffinity},
      {"GEOMETRY", K::NumericAffinity},
      {"DATETIME2", K::NumericAffinity},
      {"NUMBER(10)", K::Double},  // named
      {"文本", K::NumericAffinity},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kindOfDeclaredType(c.declared), c.kind) << '"' << c.declared << '"';
  }
}

StoredValue I(std::int64_t v) { return StoredValue::ofInteger(v); }
StoredValue R(double v) { return StoredValue::ofReal(v); }
StoredValue T(const char* utf8) { return StoredValue::ofText(utf8); }
StoredValue B(const char* bytes) { return StoredValue::ofBlob(bytes); }

// textForm gives text in code page 936, which is turned into UTF-8 before comparing. Reals get
// four decimals as Single and eight as Double, Decimal and Untyped, while Currency keeps at most
// four with trailing zeros dropped. Integer rounds halves to even. A real outside the 64-bit range
// stays real: -2^63 prints as an integer, but 2^63, one past INT64_MAX, prints as
// 9.22337203685478e+18. Text that fits no reading is shown as stored in named kinds and as UN_KNOW
// in affinity kinds.
TEST(StoreTextForm, OfEachKind) {
  struct Case {
    ValueKind kind;
    StoredValue value;
    const char* text;  // UTF-8
  } cases[] = {
      {K::Text, T("浦发银行"), "浦发银行"},
      {K::Text, I(7), "7"},
      {K::Text, R(12.5), "12.5"},
      {K::Text, R(7), "7.0"},  // as SQLite writes a REAL
      {K::Text, B("\x01"), "[BLOB]"},
      {K::Text, T("😀"), "?"},  // no such character in code page 936
      {K::Integer, I(-42), "-42"},
      {K::Integer, R(2.5), "2"},
      {K::Integer, R(3.5), "4"},
      {K::Integer, T(" 12 "), "12"},
      {K::Integer, T("abc"), "abc"},
      {K::Integer, R(1e300), "1.0e+300"},
      {K::Integer, I(INT64_MIN), "-9223372036854775808"},
      {K::Integer, R(-9223372036854775808.0), "-9223372036854775808"},
      {K::Integer, R(9223372036854775808.0), "9.22337203685478e+18"},
      {K::Byte, I(200), "200"},
      {K::Single, R(2.5), "2.5000"},
      {K::Single, R(12.3), "12.3000"},
      {K::Single, R(0.1), "0.1000"},
      {K::Double, R(12.3), "12.30000000"},
      {K::Double, I(7), "7.00000000"},
      {K::Double, T("1e3"), "1000.00000000"},
      {K::Double, T("12.3x"), "12.3x"},
      {K::Decimal, R(-0.5), "-0.50000000"},
      {K::Currency, R(12.5), "12.5"},
      {K::Currency, I(3), "3"},
      {K::Currency, R(-0.0001), "-0.0001"},
      {K::Currency, R(1234.56789), "1234.5679"},
      {K::Currency, I(INT64_MAX), "9223372036854775807"},  // beyond a currency: as stored
      {K::DateTime, T("2017-05-13 09:05:03"), "2017-05-13 09:05:03"},
      {K::DateTime, R(42868.37850694444), "2017-05-13 09:05:03"},
      {K::DateTime, R(2457886.8785069445), "2017-05-13 09:05:03"},
      {K::DateTime, I(0), "1899-12-30 00:00:00"},
      {K::DateTime, R(-1.25), "1899-12-29 06:00:00"},
      {K::DateTime, T("2017-02-30"), "2017-02-30"},
      {K::DateTime, I(6000000), "6000000"},  // past the year 9999
      {K::YesNo, I(-1), "TRUE"},
      {K::YesNo, T("off"), "FALSE"},
      {K::YesNo, T("maybe"), "maybe"},
      {K::Blob, T("text"), "[BLOB]"},
      {K::Untyped, R(1.5), "1.50000000"},
      {K::Untyped, I(7), "7"},
      {K::Untyped, T("abc"), "abc"},
      {K::Untyped, B(""), "[BLOB]"},
      // By affinity: the nearest named form, "UN_KNOW" for what it cannot show.
      {K::TextAffinity, T("浦发银行"), "浦发银行"},
      {K::TextAffinity, I(600000), "600000"},
      {K::TextAffinity, B("\x01"), "[BLOB]"},
      {K::IntegerAffinity, I(7), "7"},
      {K::IntegerAffinity, R(2.5), "2"},
      {K::IntegerAffinity, T("abc"), "UN_KNOW"},
      {K::IntegerAffinity, R(1e300), "UN_KNOW"},
      {K::IntegerAffinity, B("\x01"), "UN_KNOW"},
      {K::RealAffinity, R(12.3), "12.30000000"},
      {K::RealAffinity, I(7), "7.00000000"},
      {K::RealAffinity, T("x"), "UN_KNOW"},
      {K::NumericAffinity, R(12.34), "12.34000000"},
      {K::NumericAffinity, T("x"), "UN_KNOW"},
      {K::BlobAffinity, B("\x01"), "[BLOB]"},
      {K::BlobAffinity, T("abc"), "UN_KNOW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind ") + std::to_string(static_cast<int>(c.kind)) + " -> " + c.text);
    EXPECT_EQ(gbkToUtf8(textForm(c.kind, c.value)), c.text);
    // NULL is the empty text in every kind.
    EXPECT_EQ(textForm(c.kind, StoredValue()), "");
  }
}

// valueForWrite gives nullopt when the kind refuses the text; otherwise numbers are cut to what
// the kind keeps. In an integer, "2.5" becomes 2 and "1e3" becomes 1000. A Single keeps float
// precision only, and a Currency four decimals. 1e15 is past the largest currency amount,
// 922337203685477.5807, while 1e14 is not. Affinity kinds pass the text unchanged and leave
// conversion to SQLite.
TEST(StoreValueForWrite, WhatATextBecomesInEachKind) {
  const std::optional<StoredValue> refused;
  struct Case {
    ValueKind kind;
    const char* text;
    std::optional<StoredValue> stored;
  } cases[] = {
      {K::Text, "浦发银行", T("浦发银行")},
      {K::Text, "12", T("12")},
      {K::Integer, " -7 ", I(-7)},
      {K::Integer, "2.5", I(2)},
      {K::Integer, "1e3", I(1000)},
      {K::Integer, "abc", refused},
      {K::Integer, "12abc", refused},
      {K::Integer, "1e300", refused},
      {K::Byte, "255", I(255)},
      {K::Byte, "256", refused},
      {K::Byte, "-1", refused},
      {K::Single, "2.5", R(2.5)},
      {K::Single, "0.1", R(static_cast<double>(0.1f))},
      {K::Single, "1e39", refused},
      {K::Double, "12.3", R(12.3)},
      {K::Double, "3.46%", refused},
      {K::Double, "12,3", refused},
      {K::Double, "inf", refused},
      {K::Double, "0x10", refused},
      {K::Decimal, "12.34", R(12.34)},
      {K::Currency, "1.23456", R(1.2346)},
      {K::Currency, "1e14", R(1e14)},
      {K::Currency, "1e15", refused},
      {K::DateTime, "2017年5月13日9时5分3秒", T("2017-05-13 09:05:03")},
      {K::DateTime, "2017-13-01", refused},
      {K::YesNo, "TRUE", I(1)},
      {K::YesNo, "0", I(0)},
      {K::YesNo, "maybe", refused},
      {K::Blob, "abc", refused},
      {K::Untyped, "12", T("12")},
      // SQLite converts by the column's affinity as it stores the text.
      {K::IntegerAffinity, "abc", T("abc")},
      {K::NumericAffinity, "12.5", T("12.5")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind ") + std::to_string(static_cast<int>(c.kind)) + " <- " + c.text);
    EXPECT_EQ(valueForWrite(c.kind, c.text), c.stored);
  }
}

// parseNumber trims spaces and tabs and allows one sign, a leading or trailing dot and an
// exponent. A whole number stays an integer while it fits 64 bits: "9223372036854775807" is an
// integer, and one more becomes a real. Hex, inf, nan, separators, percent, full-width digits and
// an exponent past the double range are refused.
TEST(StoreParse, Numbers) {
  struct Case {
    const char* text;
    std::optional<Numeric> number;
  } cases[] = {
      {"12", Numeric{true, 12, 0}},
      {" -7\t", Numeric{true, -7, 0}},
      {"+5", Numeric{true, 5, 0}},
      {"9223372036854775807", Numeric{true, INT64_MAX, 0}},
      {"9223372036854775808", Numeric{false, 0, 9223372036854775808.0}},
      {"-3.5", Numeric{false, 0, -3.5}},
      {"+.5", Numeric{false, 0, 0.5}},
      {"5.", Numeric{false, 0, 5}},
      {"1e3", Numeric{false, 0, 1000}},
      {"1E+3", Numeric{false, 0, 1000}},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"1e", std::nullopt},
      {"1 2", std::nullopt},
      {"1,000", std::nullopt},
      {"12%", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x1A", std::nullopt},
      {"1e999", std::nullopt},
      {"１２", std::nullopt},  // full-width digits are not the database's numbers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto n = parseNumber(c.text);
    ASSERT_EQ(n.has_value(), c.number.has_value());
    if (!n) continue;
    EXPECT_EQ(n->isInteger, c.number->isInteger);
    // realOf puts integer and real readings on one scale, so the table may give either form.
    EXPECT_EQ(realOf(*n), realOf(*c.number));
  }
  // roundedInteger rounds halves to even, 2.5 to 2 and -2.5 to -2. It refuses 9.3e18, which is
  // past INT64_MAX of about 9.22e18.
  EXPECT_EQ(roundedInteger(Numeric{false, 0, 2.5}), 2);
  EXPECT_EQ(roundedInteger(Numeric{false, 0, -2.5}), -2);
  EXPECT_EQ(roundedInteger(Numeric{false, 0, 9.3e18}), std::nullopt);
}

// Currency amounts are counted in units of 1/10000. currencyText prints the units with trailing
// zeros dropped, 125000 as 12.5 and -1 as -0.0001, and gives both ends of the 64-bit range
// exactly.
TEST(StoreParse, CurrencyAmounts) {
  struct Case {
    std::int64_t units;
    const char* text;
  } cases[] = {
      {0, "0"},
      {125000, "12.5"},
      {-1, "-0.0001"},
      {10000, "1"},
      {12345678, "1234.5678"},
      {INT64_MIN, "-922337203685477.5808"},
      {-10000, "-1"},
      {INT64_MAX, "922337203685477.5807"},
  };
  for (const Case& c : cases) EXPECT_EQ(currencyText(c.units), c.text);
  // currencyUnits scales by 10000 and rounds halves to even. 0.00005 is half a unit and goes to 0;
  // -0.00016 is -1.6 units and goes to -2. 922337203685477 × 10000 = 9223372036854770000 fits, but
  // 922337203685478 × 10000 passes INT64_MAX and is refused.
  EXPECT_EQ(currencyUnits(Numeric{false, 0, 0.00005}), 0);  // halves to even
  EXPECT_EQ(currencyUnits(Numeric{false, 0, -0.00016}), -2);
  EXPECT_EQ(currencyUnits(Numeric{true, 922337203685477, 0}), 9223372036854770000);
  EXPECT_EQ(currencyUnits(Numeric{true, 922337203685478, 0}), std::nullopt);
}

// parseDateTime takes dashes, slashes, a T with any fraction and Z dropped, and the Chinese year,
// month, day and hour forms. A missing time becomes midnight and a missing date 1899-12-30. It
// refuses impossible dates such as 1900-02-29 (1900 is no leap year, 2000 is), years before 100,
// hour 24, minute 60, mixed separators, a trailing dot and digits run together.
TEST(StoreParse, DateTimes) {
  struct Case {
    const char* text;
    const char* form;  // dateTimeText of the reading, or nullptr when refused
  } cases[] = {
      {"2017-05-13 09:05:03", "2017-05-13 09:05:03"},
      {"2017-05-13T09:05:03.750Z", "2017-05-13 09:05:03"},
      {"2017-05-13", "2017-05-13 00:00:00"},
      {" 2017/5/13 9:05 ", "2017-05-13 09:05:00"},
      {"09:05:03", "1899-12-30 09:05:03"},
      {"9:05", "1899-12-30 09:05:00"},
      {"2017年5月13日9时5分3秒", "2017-05-13 09:05:03"},
      {"2017年5月13日14时", "2017-05-13 14:00:00"},
      {"2017年5月13日", "2017-05-13 00:00:00"},
      {"2000-02-29", "2000-02-29 00:00:00"},
      {"0100-01-01", "0100-01-01 00:00:00"},
      {"9999-12-31 23:59:59", "9999-12-31 23:59:59"},
      {"1900-02-29", nullptr},
      {"2017-02-30", nullptr},
      {"2017-13-01", nullptr},
      {"0099-12-31", nullptr},
      {"2017-05-13 24:00:00", nullptr},
      {"2017-05-13 09:60", nullptr},
      {"2017-05/13", nullptr},
      {"2017-05-13 09:05:03.", nullptr},
      {"2017年5月13日9时5分3", nullptr},
      {"2017年5月", nullptr},
      {"20170513", nullptr},
      {"soon", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = parseDateTime(c.text);
    ASSERT_EQ(t.has_value(), c.form != nullptr);
    if (t) {
      EXPECT_EQ(dateTimeText(*t), c.form);
    }
  }

  // civilFromSerial reads values up to 999999 as days from 1899-12-30 and larger ones as Julian
  // day numbers, whose days begin at noon. So 5373484.49 is 0.49 × 24 = 11.76 hours past noon,
  // which is 23:45:36. 5373484.4999999 rounds into the next day, in the year 10000, and is
  // refused, as are NaN, infinity and anything before 0100-01-01.
  struct Serial {
    double value;
    const char* form;
  } serials[] = {
      {0, "1899-12-30 00:00:00"},
      {42868.5, "2017-05-13 12:00:00"},
      {-1.25, "1899-12-29 06:00:00"},
      {2457886.5, "2017-05-13 00:00:00"},  // a Julian day number
      {-657434, "0100-01-01 00:00:00"},
      {999999, "4637-11-25 00:00:00"},  // the last OLE date read as one
      {1000000, nullptr},               // a Julian day before the Christian era
      {5373484.49, "9999-12-31 23:45:36"},
      {5373484.4999999, nullptr},  // rounds into the year 10000
      {-657435, nullptr},
      {std::numeric_limits<double>::quiet_NaN(), nullptr},
      {std::numeric_limits<double>::infinity(), nullptr},
  };
  for (const Serial& s : serials) {
    SCOPED_TRACE(s.value);
    const auto t = civilFromSerial(s.value);
    ASSERT_EQ(t.has_value(), s.form != nullptr);
    if (t) {
      EXPECT_EQ(dateTimeText(*t), s.form);
    }
  }
}

// parseYesNo trims the text and ignores case for true, yes and on, and for false, no and off. It
// reads any number as true unless it is zero, so -1 and 0.5 are true and 0.0 is false. T, 真, maybe
// and empty text are refused.
TEST(StoreParse, YesNo) {
  struct Case {
    const char* text;
    std::optional<bool> value;
  } cases[] = {
      {"TRUE", true},      {"yes", true},        {" On ", true},          {"-1", true},
      {"0.5", true},       {"false", false},     {"NO", false},           {"off", false},
      {"0", false},        {"0.0", false},       {"maybe", std::nullopt}, {"", std::nullopt},
      {"T", std::nullopt}, {"真", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseYesNo(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace brindlow::store
