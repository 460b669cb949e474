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

struct ScaleCase {
  const char* number;
  int power;
  std::optional<Text> expected;
};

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
    SCOPED_TRACE(std::string(c.number) + " x 10^" + std::to_string(c.power));
    EXPECT_EQ(scaleDecimalText(c.number, c.power), c.expected);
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

  setServiceEndpoints({});
  EXPECT_EQ(secondSourceQuoteUrl("sh", "600000"), std::nullopt);
  setServiceEndpoints({{"127.0.0.1", 8001}, {"127.0.0.1", 8001}, ServiceUrl{"http", "[::1]", 9}});
  EXPECT_EQ(secondSourceQuoteUrl("sh", "600000"), "http://[::1]:9/q=sh600000");
  resetServiceEndpoints();
}

TEST(SecondSource, RealAnswerBecomesTheFirstSourcesRecord) {
  const SecondSourceAnswer answer = parseSecondSourceRecord(fixture("second_sh600000.txt"));
  ASSERT_EQ(answer.outcome, Outcome::Record);
  // clang-format off
  const QuoteRecord expected{
      gbk("浦发银行"), "7.19", "7.20", "7.21", "7.25", "7.15", "7.21", "7.22",
      "123456700", "889010000",  // volume, turnover
      "152000", "7.21", "330100", "7.20", "229000", "7.19", "178000", "7.18", "90500", "7.17",  // bids
      "120300", "7.22", "275000", "7.23", "191800", "7.24", "300300", "7.25", "142200", "7.26",  // asks
      "2026-12-11", "10:15:00", "00"};
  // clang-format on
  EXPECT_EQ(answer.record, expected);
}

// A record of `count` fields "f0"~"f1"~..., with the ones the map reads set
// to plausible values and `changes` applied last.
std::string tencentRecord(std::vector<std::pair<int, std::string>> changes = {}, int count = 88) {
  std::vector<std::string> f(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) f[static_cast<std::size_t>(i)] = "f" + std::to_string(i);
  const std::vector<std::pair<int, std::string>> base = {
      {1, gbk("万科Ａ")},     {3, "14.36"},  {4, "14.30"},  {5, "14.31"},  {6, "52018"},
      {30, "20261211093005"}, {33, "14.40"}, {34, "14.25"}, {37, "7465.8"}};
  for (const auto& [i, v] : base) {
    if (i < count) f[static_cast<std::size_t>(i)] = v;
  }
  for (int i = 9; i < 29 && i < count; ++i) {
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

struct AnswerCase {
  const char* what;
  std::string answer;
  Outcome outcome;
  std::vector<std::pair<int, std::string>> fields;  // record fields expected, when a record
};

TEST(SecondSource, AnswersAndTheRecordsTheyGive) {
  const std::string name = gbk("万科Ａ");
  // 0xB0 0x7E is one GBK character whose trail byte is "~".
  const std::string tildeName = gbk("新") + "\xB0\x7E" + gbk("股");
  const AnswerCase cases[] = {
      {"units: lots and 10,000 yuan",
       answerOf(tencentRecord()),
       Outcome::Record,
       {{0, name},
        {1, "14.31"},
        {2, "14.30"},
        {3, "14.36"},
        {4, "14.40"},
        {5, "14.25"},
        {6, "14.39"},
        {7, "14.39"},
        {8, "5201800"},
        {9, "74658000"},
        {10, "1000"},
        {30, "2026-12-11"},
        {31, "09:30:05"},
        {32, "00"}}},
      {"fractional lots and turnover",
       answerOf(tencentRecord({{6, "12.5"}, {37, "37456.7890"}, {10, "1.50"}})),
       Outcome::Record,
       {{8, "1250"}, {9, "374567890"}, {10, "150"}}},
      {"empty fields stay empty, an empty time stamp too",
       answerOf(tencentRecord({{3, ""}, {6, ""}, {37, ""}, {30, ""}})),
       Outcome::Record,
       {{3, ""}, {8, ""}, {9, ""}, {30, ""}, {31, ""}, {32, "00"}}},
      {"zeros of a suspended share",
       answerOf(tencentRecord({{3, "0.00"}, {6, "0"}, {37, "0.00"}})),
       Outcome::Record,
       {{3, "0.00"}, {8, "0"}, {9, "0"}}},
      {"a name whose GBK trail byte is a tilde",
       answerOf(tencentRecord({{1, tildeName}})),
       Outcome::Record,
       {{0, tildeName}, {1, "14.31"}, {9, "74658000"}}},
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
    if (c.outcome != Outcome::Record) {
      EXPECT_EQ(answer.record, QuoteRecord{});
      continue;
    }
    for (const auto& [index, value] : c.fields) {
      EXPECT_EQ(answer.record[static_cast<std::size_t>(index)], value) << "field " << index;
    }
  }
}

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
