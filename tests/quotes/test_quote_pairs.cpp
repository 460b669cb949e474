// Real answers of both services for the same share at nearly the same moment
// (tests/data/quotes/pairs, with their provenance in its README): the second
// source's record must say what the first source's says.
#include <gmock/gmock.h>

#include "quotes/quote_record.h"
#include "quotes/second_source.h"
#include "shell/values/codepage.h"
#include "shell/values/number.h"
#include "test_data.h"

namespace brindlow {
namespace {

Bytes pair(const std::string& name) { return testing::testData("quotes/pairs/" + name + ".ans"); }

QuoteRecord first(const std::string& name) {
  const auto record = parseQuoteRecord(pair(name));
  EXPECT_TRUE(record.has_value()) << name;
  return record.value_or(QuoteRecord{});
}

QuoteRecord second(const std::string& name) {
  const SecondSourceAnswer answer = parseSecondSourceRecord(pair(name));
  EXPECT_EQ(answer.outcome, SecondSourceOutcome::Record) << name;
  return answer.record;
}

TEST(QuotePairs, TheSecondSourceSaysWhatTheFirstSays) {
  const struct {
    const char* first;
    const char* second;
    const char* price;
  } pairs[] = {
      {"001_fb_sina_sz002074_20221122", "002_fb_tencent_sz002074_20221122", "32.110"},
      {"003_fb_sina_sz002150_20221122", "004_fb_tencent_sz002150_20221122", "0.000"},  // suspended
      {"018_fb_sina_sz002086_20221122", "019_fb_tencent_sz002086_20221122", "3.150"},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.second);
    const QuoteRecord a = first(p.first);
    const QuoteRecord b = second(p.second);
    EXPECT_EQ(a[3], p.price);
    // Name, open, previous close, price, high and low: the same texts.
    for (std::size_t i = 0; i <= 5; ++i) EXPECT_EQ(b[i], a[i]) << "field " << i;
    // The first source's volume is to the share, the second's to the lot;
    // its turnover to the fen, the second's to the yuan.
    EXPECT_NEAR(toNumber(b[8]), toNumber(a[8]), 99);
    EXPECT_NEAR(toNumber(b[9]), toNumber(a[9]), 0.5);
    EXPECT_EQ(b[32], a[32]);
  }
}

TEST(QuotePairs, ADelistedShareHasNoPriceAtEither) {
  const QuoteRecord a = first("007_fb_sina_sz002143_20221122");
  const QuoteRecord b = second("008_fb_tencent_sz002143_20221122");
  EXPECT_EQ(a[0], gbk("印纪退"));
  EXPECT_EQ(b[0], a[0]);
  for (const std::size_t i : {1U, 3U, 4U, 5U}) EXPECT_EQ(b[i], a[i]) << "field " << i;
  EXPECT_EQ(a[2], "0.000");  // the first source has no previous close either
  EXPECT_EQ(b[2], "0.250");
  EXPECT_EQ(a[32], "-3");
  EXPECT_EQ(b[32], "-3");
}

// The index records are of different days: they show the units. Shanghai's
// index volume is in lots at both sources: some 1,000-1,900 yuan a unit.
TEST(QuotePairs, ShanghaiIndexVolumesAreLotsAtBothSources) {
  const QuoteRecord a = first("051_sina_sh000001_20260911");
  const QuoteRecord b = second("028_fb_tencent_sh000001_20221118");
  EXPECT_EQ(a[0], gbk("上证指数"));
  EXPECT_EQ(b[0], a[0]);
  EXPECT_EQ(b[3], "3097.2400");  // four decimals, as the first source writes an index
  EXPECT_EQ(b[8], "299954276");
  EXPECT_EQ(b[9], "389207386467");
  for (const QuoteRecord* r : {&a, &b}) {
    const Number yuanPerUnit = toNumber((*r)[9]) / toNumber((*r)[8]);
    EXPECT_GT(yuanPerUnit, 1000);
    EXPECT_LT(yuanPerUnit, 1900);
  }
}

TEST(QuotePairs, AFundWithThePostCloseField) {
  const QuoteRecord a = first("054_sina_sh510300_20260928");
  EXPECT_EQ(a[0], gbk("沪深300ETF华泰柏瑞"));
  EXPECT_EQ(a[3], "4.417");
  EXPECT_EQ(a[8], "986408900");
  EXPECT_EQ(a[32], "00");
}

}  // namespace
}  // namespace brindlow
