/*
 * Tests the second source's helpers and its answer reader. scaleDecimalText and withDecimalPlaces
 * work on decimal text, digit by digit rather than through floating point. The path and URL
 * builders form a request from a market prefix and a code. parseSecondSourceRecord turns a
 * "~"-separated answer into the first source's record, converting units and status, or reports why
 * it gave none. readSecondSourceAnswer judges the HTTP status before it looks at the body.
 */
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "quotes/decimal_text.h"
#include "quotes/quote_record.h"
#include "quotes/second_source.h"
#include "quotes/service_endpoints.h"
#include "shell/values/codepage.h"
#include "test_data.h"

// GCC 12 reports -Wrestrict falsely for "literal" + std::string at -O2 (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

namespace brindlow {
namespace {

using Outcome = SecondSourceOutcome;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes fixture(const char* name) { return testing::testData(std::string("quotes/") + name); }

// expected is nullopt for text that is not a plain decimal, and for a negative power.
struct ScaleCase {
  const char* number;
  int power;
  std::optional<Text> expected;
};

// Worked cases: "0.001" times 10^2 moves the point two places to give "0.1". Leading zeros and
// trailing fraction zeros go, and "-0.00" gives "0" with no sign.
TEST(ScaleDecimalText, ExactInDecimalText) {
  const ScaleCase cases[] = {
      {"1234567", 2, "123456700"},
      {"37456.7890", 4, "374567890"},
      {"12.5", 2, "1250"},
      {"1.50", 2, "150"},
      {"0.001", 2, "0.1"},
      {"0.123456", 4, "1234.56"},
      {"88901", 4, "889010000"},
      {"0", 2, "0"},
      {"0.00", 4, "0"},
      {"-3", 2, "-300"},
      {"-0.00", 2, "0"},
      {"-0.004", 2, "-0.4"},
      {"007", 2, "700"},
      {".5", 2, "50"},
      {"5.", 2, "500"},
      {"7.21", 0, "7.21"},
      {"7.210", 0, "7.21"},
      // Beyond a double's 15-17 digits and far beyond 64-bit integers.
      {"123456789012345678901234.5678", 4, "1234567890123456789012345678"},
      {"", 2, ""},  // an empty field stays empty
      {"-", 2, std::nullopt},
      {".", 2, std::nullopt},
      {"1e5", 2, std::nullopt},
      {"1.2.3", 2, std::nullopt},
      {"+5", 2, std::nullopt},
      {" 5", 2, std::nullopt},
      {"5 ", 2, std::nullopt},
      {"1,000", 2, std::nullopt},
      {"--5", 2, std::nullopt},
      {"abc", 2, std::nullopt},
      {"5", -1, std::nullopt},
  };
  for (const ScaleCase& c : cases) {
    // The trace names the number and the power, since the case table has no description.
    SCOPED_TRACE(std::string(c.number) + " x 10^" + std::to_string(c.power));
    EXPECT_EQ(scaleDecimalText(c.number, c.power), c.expected);
  }
}

// The fraction is padded up to `places` digits, but a longer one is kept: "4.4175" at 3 places
// stays as it is. Text that is not a number, and any text at places 0, comes back unchanged.
TEST(WithDecimalPlaces, PadsButNeverRounds) {
  const struct {
    const char* number;
    int places;
    const char* expected;
  } cases[] = {
      {"32.4", 3, "32.400"},       {"32.40", 3, "32.400"},
      {"9", 3, "9.000"},           {"0.00", 3, "0.000"},
      {"4.417", 3, "4.417"},       {"4.4175", 3, "4.4175"},
      {"3097.24", 4, "3097.2400"}, {"-0.5", 3, "-0.500"},
      {"5.", 3, "5.000"},          {"", 3, ""},
      {"n/a", 3, "n/a"},           {"1e5", 3, "1e5"},
      {"7.2", 0, "7.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(withDecimalPlaces(c.number, c.places), c.expected);
  }
}

TEST(SecondSource, RequestPathAndUrls) {
  EXPECT_EQ(secondSourcePath("sh", "600000"), "/q=sh600000");
  EXPECT_EQ(secondSourcePath("sh", "60000 "), "/q=sh60000%20");  // as typed, encoded
  EXPECT_EQ(secondSourceUrl(publicFallbackQuoteService(), "sz", "000002"),
            "https://qt.gtimg.cn/q=sz000002");
  EXPECT_EQ(secondSourceUrl({"http", "127.0.0.1", 8080}, "sh", "601288"),
            "http://127.0.0.1:8080/q=sh601288");
  EXPECT_STREQ(kSecondSourceHost, "qt.gtimg.cn");
  EXPECT_EQ(kSecondSourcePort, 443);
  EXPECT_STREQ(kSecondSourceReferer, "https://gu.qq.com/");

  // With empty endpoints there is no URL. The third endpoint is the second source's base, and an
  // IPv6 host keeps its brackets.
  setServiceEndpoints({});
  EXPECT_EQ(secondSourceQuoteUrl("sh", "600000"), std::nullopt);
  setServiceEndpoints({{"127.0.0.1", 8001}, {"127.0.0.1", 8001}, ServiceUrl{"http", "[::1]", 9}});
  EXPECT_EQ(secondSourceQuoteUrl("sh", "600000"), "http://[::1]:9/q=sh600000");
  // Restored so later tests see the default endpoints.
  resetServiceEndpoints();
}

TEST(SecondSource, RealAnswerBecomesTheFirstSourcesRecord) {
  const SecondSourceAnswer answer = parseSecondSourceRecord(fixture("second_sh600000.txt"));
  ASSERT_EQ(answer.outcome, Outcome::Record);
  // clang-format off
  const QuoteRecord expected{
      gbk("浦发银行"), "7.190", "7.200", "7.210", "7.250", "7.150", "7.210", "7.220",
      "123456700", "889012345",  // volume, turnover (field 35's yuan)
      "152000", "7.210", "330100", "7.200", "229000", "7.190", "178000", "7.180", "90500", "7.170",  // bids
      "120300", "7.220", "275000", "7.230", "191800", "7.240", "300300", "7.250", "142200", "7.260",  // asks
      "2026-12-11", "10:15:00", "00"};
  // clang-format on
  EXPECT_EQ(answer.record, expected);
}

// A record of `count` fields "f0"~"f1"~..., with the ones the map reads set
// to plausible values and `changes` applied last.
std::string tencentRecord(std::vector<std::pair<int, std::string>> changes = {}, int count = 88) {
  // Every field starts as "f<i>". `base` then sets the ones the map reads and skips indices past
  // `count`, so shorter records can be built. `changes` is applied without that check, so its
  // indices must stay below `count`.
  std::vector<std::string> f(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) f[static_cast<std::size_t>(i)] = "f" + std::to_string(i);
  const std::vector<std::pair<int, std::string>> base = {
      {1, gbk("万科Ａ")},     {3, "14.36"},  {4, "14.30"},  {5, "14.31"},  {6, "52018"},
      {30, "20261211093005"}, {33, "14.40"}, {34, "14.25"}, {37, "7465.8"}};
  for (const auto& [i, v] : base) {
    if (i < count) f[static_cast<std::size_t>(i)] = v;
  }
  for (int i = 9; i < 29 && i < count; ++i) {
    // Order-book fields 9 to 28 alternate price and volume. Odd indices get "14.3" plus the
    // index's last digit (index 9 gives "14.39"), and even indices get "10" lots.
    f[static_cast<std::size_t>(i)] = i % 2 == 1 ? "14.3" + std::to_string(i % 10) : "10";
  }
  for (const auto& [i, v] : changes) f[static_cast<std::size_t>(i)] = v;
  std::string record;
  for (std::size_t i = 0; i < f.size(); ++i) record += (i > 0 ? "~" : "") + f[i];
  return record;
}

std::string answerOf(const std::string& record, const std::string& name = "sz000002") {
  return "v_" + name + "=\"" + record + "\";\n";
}

// `fields` lists index and expected text for a Record outcome and stays empty otherwise.
struct AnswerCase {
  const char* what;
  std::string answer;
  Outcome outcome;
  std::vector<std::pair<int, std::string>> fields;  // record fields expected, when a record
};

// The status field 40 maps "S" to "03", "D" to "-3" and empty to "00". A "pv_none_match" variable
// gives UnknownCode, even when a real record follows it. Empty bytes, a page, the first source's
// format, a cut record, a leading zero byte, or "v_" inside another name all count as a failed
// source. A well-formed record with an unusable number is Rejected.
TEST(SecondSource, AnswersAndTheRecordsTheyGive) {
  const std::string name = gbk("万科Ａ");
  // 0xB0 0x7E is one GBK character whose trail byte is "~".
  const std::string tildeName = gbk("新") + "\xB0\x7E" + gbk("股");
  // Traced on the default record: volume 52018 lots becomes 5201800 shares, turnover 7465.8 in
  // 10,000 yuan becomes 74658000, and price 14.31 becomes "14.310". The first bid, 10 lots at
  // 14.39, becomes "1000" and "14.390".
  const AnswerCase cases[] = {
      {"units: lots and 10,000 yuan, prices with three decimals",
       answerOf(tencentRecord()),
       Outcome::Record,
       {{0, name},
        {1, "14.310"},
        {2, "14.300"},
        {3, "14.360"},
        {4, "14.400"},
        {5, "14.250"},
        {6, "14.390"},
        {7, "14.390"},
        {8, "5201800"},
        {9, "74658000"},
        {10, "1000"},
        {11, "14.390"},
        {30, "2026-12-11"},
        {31, "09:30:05"},
        {32, "00"}}},
      {"turnover: field 35's exact yuan before field 37's rounded 10,000s",
       answerOf(tencentRecord({{35, "14.36/52018/74658123.5"}, {37, "7466"}})),
       Outcome::Record,
       {{8, "5201800"}, {9, "74658123.5"}}},
      {"field 35 without its yuan: field 37",
       answerOf(tencentRecord({{35, "14.36/52018/"}, {37, "7466"}})),
       Outcome::Record,
       {{9, "74660000"}}},
      {"field 35 with a yuan that is not a number: field 37",
       answerOf(tencentRecord({{35, "14.36/52018/n/a"}, {37, "7466"}})),
       Outcome::Record,
       {{9, "74660000"}}},
      {"a fund's three decimals and a price with more stay as they are",
       answerOf(tencentRecord({{3, "4.417"}, {4, "4.5155"}, {5, "4"}})),
       Outcome::Record,
       {{1, "4.000"}, {2, "4.5155"}, {3, "4.417"}}},
      {"a Shanghai index: volume in lots as at the first source, four decimals",
       answerOf(tencentRecord({{3, "3097.24"},
                               {4, "3115.43"},
                               {5, "3116.73"},
                               {6, "299954276"},
                               {35, "3097.24/299954276/389207386467"}}),
                "sh000001"),
       Outcome::Record,
       {{1, "3116.7300"}, {3, "3097.2400"}, {8, "299954276"}, {9, "389207386467"}}},
      {"a Shenzhen index: volume in lots, shares at the first source",
       answerOf(tencentRecord({{6, "388192"}}), "sz399001"),
       Outcome::Record,
       {{1, "14.310"}, {8, "38819200"}}},
      {"suspended: the last price becomes the first source's zeros",
       answerOf(tencentRecord({{3, "9.55"},
                               {4, "9.55"},
                               {5, "0.00"},
                               {6, "0"},
                               {33, "0.00"},
                               {34, "0.00"},
                               {35, "9.55/0/0"},
                               {37, "0"},
                               {40, "S"}})),
       Outcome::Record,
       {{1, "0.000"},
        {2, "9.550"},
        {3, "0.000"},
        {4, "0.000"},
        {5, "0.000"},
        {8, "0"},
        {9, "0"},
        {32, "03"}}},
      {"before the open: open zero, the last price and no status",
       answerOf(tencentRecord({{3, "14.30"},
                               {5, "0.00"},
                               {6, "0"},
                               {33, "14.30"},
                               {34, "14.30"},
                               {35, "14.30/0/0"},
                               {40, ""}})),
       Outcome::Record,
       {{1, "0.000"}, {3, "0.000"}, {4, "0.000"}, {5, "0.000"}, {8, "0"}, {32, "00"}}},
      {"delisted: zero price, the previous close kept",
       answerOf(tencentRecord({{3, "0.25"}, {4, "0.25"}, {5, "0.00"}, {6, "0"}, {40, "D"}})),
       Outcome::Record,
       {{2, "0.250"}, {3, "0.000"}, {32, "-3"}}},
      {"halted after trading today: the day's figures stay",
       answerOf(tencentRecord({{40, "S"}})),
       Outcome::Record,
       {{1, "14.310"}, {3, "14.360"}, {4, "14.400"}, {32, "03"}}},
      {"fractional lots and turnover",
       answerOf(tencentRecord({{6, "12.5"}, {37, "37456.7890"}, {10, "1.50"}})),
       Outcome::Record,
       {{8, "1250"}, {9, "374567890"}, {10, "150"}}},
      {"empty fields stay empty, an empty time stamp too",
       answerOf(tencentRecord({{3, ""}, {6, ""}, {37, ""}, {30, ""}})),
       Outcome::Record,
       {{3, ""}, {8, ""}, {9, ""}, {30, ""}, {31, ""}, {32, "00"}}},
      {"zeros",
       answerOf(tencentRecord({{3, "0.00"}, {6, "0"}, {37, "0.00"}})),
       Outcome::Record,
       {{3, "0.000"}, {8, "0"}, {9, "0"}}},
      {"a name whose GBK trail byte is a tilde",
       answerOf(tencentRecord({{1, tildeName}})),
       Outcome::Record,
       {{0, tildeName}, {1, "14.310"}, {9, "74658000"}}},
      {"exactly 38 fields: the last one read is there",
       answerOf(tencentRecord({}, 38)),
       Outcome::Record,
       {{9, "74658000"}}},
      {"38 pieces, the last one empty",
       answerOf(tencentRecord({}, 37) + "~"),
       Outcome::Record,
       {{9, ""}}},
      {"text around the record and a second one after it",
       "\n" + answerOf(tencentRecord()) + answerOf(tencentRecord({{1, "other"}}), "sh600000"),
       Outcome::Record,
       {{0, name}}},
      {"37 fields: the turnover is missing",
       answerOf(tencentRecord({}, 37)),
       Outcome::Rejected,
       {}},
      {"an empty record", answerOf(""), Outcome::Rejected, {}},
      {"a volume in exponent form", answerOf(tencentRecord({{6, "1e5"}})), Outcome::Rejected, {}},
      {"a turnover that is not a number",
       answerOf(tencentRecord({{37, "n/a"}})),
       Outcome::Rejected,
       {}},
      {"an order-book volume that is not a number",
       answerOf(tencentRecord({{28, "-"}})),
       Outcome::Rejected,
       {}},
      {"a time stamp of another form",
       answerOf(tencentRecord({{30, "2026/12/11 09:30:05"}})),
       Outcome::Rejected,
       {}},
      {"unknown code", "v_pv_none_match=\"1\";\n", Outcome::UnknownCode, {}},
      {"unknown code before a record",
       "v_pv_none_match=\"1\";\n" + answerOf(tencentRecord()),
       Outcome::UnknownCode,
       {}},
      {"empty bytes", "", Outcome::SourceFailure, {}},
      {"an error page",
       "<html><body>503 Service Unavailable</body></html>",
       Outcome::SourceFailure,
       {}},
      {"the first source's record",
       "var hq_str_sz000002=\"" + name + ",14.31\";\n",
       Outcome::SourceFailure,
       {}},
      {"cut short before the closing mark",
       answerOf(tencentRecord()).substr(0, 200),
       Outcome::SourceFailure,
       {}},
      {"a zero byte before the record",
       std::string("\0", 1) + answerOf(tencentRecord()),
       Outcome::SourceFailure,
       {}},
      {"\"v_\" inside another name",
       "xv_sz000002=\"" + tencentRecord() + "\";",
       Outcome::SourceFailure,
       {}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const SecondSourceAnswer answer = parseSecondSourceRecord(bytesOf(c.answer));
    EXPECT_EQ(answer.outcome, c.outcome);
    // Only a Record outcome may carry fields; every other outcome must leave the record
    // default-constructed.
    if (c.outcome != Outcome::Record) {
      EXPECT_EQ(answer.record, QuoteRecord{});
      continue;
    }
    for (const auto& [index, value] : c.fields) {
      // Only the fields a case lists are checked, and streaming the index names the field in a
      // failure.
      EXPECT_EQ(answer.record[static_cast<std::size_t>(index)], value) << "field " << index;
    }
  }
}

// Any status other than 200, 0 included, is a failed source, even when the body is a good record
// or an unknown-code answer. At 200 the result equals parseSecondSourceRecord's.
TEST(SecondSource, StatusDecidesBeforeTheBody) {
  const Bytes good = fixture("second_sh600000.txt");
  EXPECT_EQ(readSecondSourceAnswer(200, good).outcome, Outcome::Record);
  EXPECT_EQ(readSecondSourceAnswer(200, good), parseSecondSourceRecord(good));
  EXPECT_EQ(readSecondSourceAnswer(0, {}).outcome, Outcome::SourceFailure);
  EXPECT_EQ(readSecondSourceAnswer(0, good).outcome, Outcome::SourceFailure);
  EXPECT_EQ(readSecondSourceAnswer(503, good).outcome, Outcome::SourceFailure);
  EXPECT_EQ(readSecondSourceAnswer(404, bytesOf("v_pv_none_match=\"1\";")).outcome,
            Outcome::SourceFailure);
  EXPECT_EQ(readSecondSourceAnswer(200, bytesOf("v_pv_none_match=\"1\";")).outcome,
            Outcome::UnknownCode);
}

}  // namespace
}  // namespace brindlow
