/*
 * Tests parseQuoteRecord, which takes the bytes of a first-source answer and returns the fields of
 * its first double-quoted record, or nothing when that record breaks a rule. Real fixtures fix
 * where the fields sit. Built records walk the rules one by one: 33 fields, one trailing comma
 * allowed, and a last 34th field starting "D|" dropped. The record ends at a double quote followed
 * by a semicolon, and every search steps over GBK double-byte characters. whyRejected gives the
 * reason text for a rejection.
 */
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "quotes/quote_record.h"
#include "shell/values/codepage.h"
#include "test_data.h"

// GCC 12 reports -Wrestrict falsely for "literal" + std::string at -O2 (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

namespace brindlow {
namespace {

// Copies each char of the text as one byte, so literal GBK bytes reach the parser unchanged.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes fixture(const char* name) { return testing::testData(std::string("quotes/") + name); }

// "f0,f1,...,f<n-1>": n fields, the last one not empty.
std::string fields(int n) {
  std::string record;
  // For example fields(3) is "f0,f1,f2", so an accepted record holding "f32" at index 32 has not
  // been shifted by a lost or extra comma.
  for (int i = 0; i < n; ++i) record += (i > 0 ? "," : "") + ("f" + std::to_string(i));
  return record;
}

std::string answer(const std::string& record) {
  return "var hq_str_sh601288=\"" + record + "\";\n";
}

TEST(ParseQuoteRecord, RealAnswersOfBothMarkets) {
  const auto shanghai = parseQuoteRecord(fixture("sh601288.txt"));  // trailing comma
  ASSERT_TRUE(shanghai.has_value());
  EXPECT_EQ((*shanghai)[0], gbk("农业银行"));
  EXPECT_EQ((*shanghai)[1], "3.630");
  EXPECT_EQ((*shanghai)[2], "3.650");
  EXPECT_EQ((*shanghai)[3], "3.640");
  EXPECT_EQ((*shanghai)[8], "187523449");
  EXPECT_EQ((*shanghai)[9], "682190530.000");
  // Date, time and status sit at indices 30, 31 and 32.
  EXPECT_EQ((*shanghai)[30], "2026-12-11");
  EXPECT_EQ((*shanghai)[32], "00");

  const auto shenzhen = parseQuoteRecord(fixture("sz000002.txt"));  // no trailing comma
  ASSERT_TRUE(shenzhen.has_value());
  EXPECT_EQ((*shenzhen)[0], gbk("万科Ａ"));
  EXPECT_EQ((*shenzhen)[32], "00");
}

TEST(ParseQuoteRecord, PostCloseFieldIsDropped) {
  const auto record = parseQuoteRecord(fixture("sh601288_post_close.txt"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ((*record)[0], gbk("农业银行"));
  // With the post-close field gone, the time and status keep their places at 31 and 32.
  EXPECT_EQ((*record)[31], "15:30:01");
  EXPECT_EQ((*record)[32], "00");
}

TEST(ParseQuoteRecord, APostCloseFieldIsDroppedWhateverTheCount) {
  // A name that swallowed the comma after it (UTF-8 read as GBK) leaves 33
  // pieces with the "D|" field last: dropping it leaves 32, a rejection,
  // never a record read one field off.
  const struct {
    const char* what;
    std::string record;
    bool accepted;
  } cases[] = {
      {"33 fields and D|", fields(33) + ",D|372200|1644007.40", true},
      {"33 fields, D| and a trailing comma", fields(33) + ",D|0|0.000,", true},
      {"32 fields and D|: a shifted record", fields(32) + ",D|372200|1644007.40", false},
      {"34 fields and D|", fields(34) + ",D|0|0.000", false},
      {"D| alone", "D|0|0.000", false},
      {"D| not last", fields(32) + ",D|0|0.000,f33", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto record = parseQuoteRecord(bytesOf(answer(c.record)));
    ASSERT_EQ(record.has_value(), c.accepted);
    if (c.accepted) {
      // Index 32 holding "f32" shows the "D|" field was dropped and not read in its place.
      EXPECT_EQ((*record)[32], "f32");
    }
  }
  // The shifted record itself: a name of 9 UTF-8 bytes ends in a byte that
  // takes the next comma as its GBK trail byte.
  const std::string late = fields(33).substr(2) + ",D|372200|1644007.40";
  const std::string shifted = answer("五粮液" + late);
  EXPECT_EQ(parseQuoteRecord(bytesOf(shifted)), std::nullopt);
  EXPECT_THAT(whyRejected(bytesOf(shifted)), ::testing::StartsWith("a record of 32 fields"));
  const auto read = parseQuoteRecord(bytesOf(answer(gbk("五粮液") + late)));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ((*read)[1], "f1");
}

struct RecordCase {
  const char* what;
  std::string bytes;
  bool accepted;
  int index = 0;  // a field to check when accepted
  std::string value = "f0";
};

TEST(ParseQuoteRecord, EdgesOfTheSteps) {
  using namespace std::string_literals;
  // The cases pin several rules. The first double quote opens the record, even inside a prefix.
  // Only a double quote followed by a semicolon closes it, and only the first record is read. A
  // zero byte inside the record rejects it. Fields keep their spaces and may be empty, except the
  // last one. A lead byte hides the byte after it from every search.
  const RecordCase cases[] = {
      {"empty bytes", "", false},
      {"no double quote", "var hq_str_sh601288=" + fields(33) + ";", false},
      {"empty record", "var hq_str_sh600999=\"\";\n", false},
      {"double quote as last byte", "var hq_str_sh601288=\"", false},
      {"cut short before the closing mark", "var hq_str_sh601288=\"" + fields(33), false},
      {"quote without semicolon is no mark", "var a=\"" + fields(33) + "\"\n", false},
      {"33 fields", answer(fields(33)), true, 32, "f32"},
      {"nothing around the record", "\"" + fields(33) + "\";", true, 0, "f0"},
      {"33 fields and a trailing comma", answer(fields(33) + ","), true, 32, "f32"},
      {"32 commas, last field empty", answer(fields(32) + ","), false},
      {"two trailing commas", answer(fields(33) + ",,"), false},
      {"32 fields", answer(fields(32)), false},
      {"empty inner field", answer("a,," + fields(31)), true, 1, ""},
      {"empty first field", answer("," + fields(32)), true, 0, ""},
      {"fields are not trimmed", answer(" a ," + fields(32)), true, 0, " a "},
      {"only the first record", answer(fields(33)) + answer(fields(5)), true, 32, "f32"},
      {"a short first record wins", answer(fields(5)) + answer(fields(33)), false},
      {"zero byte inside the record", answer(fields(20) + "\0"s + "," + fields(12)), false},
      {"zero byte after the record", answer(fields(33)) + "\0junk"s, true, 0, "f0"},
      {"quote in the prefix counts", "x\"y\";" + answer(fields(33)), false},
      {"a quote without semicolon stays in the record", "\"" + fields(33) + "\" \";", true, 32,
       "f32\" "},
      // Searches step over double-byte characters: a lead byte hides the byte after it.
      {"lead byte hides a comma", answer("\xB0," + fields(33)), true, 0, "\xB0,f0"},
      {"lead byte hides the mark", "\"" + fields(33) + "\xB0\";", false},
      {"lead byte hides the opening quote", "\xB0\"" + fields(10) + "\"" + fields(33) + "\";", true,
       0, "f0"},
      {"GBK name", answer(gbk("农业银行") + "," + fields(32)), true, 0, gbk("农业银行")},
      // The late-day 34th field, and every other count still rejected.
      {"34th field D|", answer(fields(33) + ",D|3260|11868.000"), true, 32, "f32"},
      {"34th field D| and a trailing comma", answer(fields(33) + ",D|0|0.000,"), true, 32, "f32"},
      {"34th field D| alone", answer(fields(33) + ",D|"), true, 32, "f32"},
      {"34 fields without D|", answer(fields(34)), false},
      {"34th field d| in lower case", answer(fields(33) + ",d|1"), false},
      {"34th field D without bar", answer(fields(33) + ",D1"), false},
      {"35 fields ending in D|", answer(fields(34) + ",D|1"), false},
      {"D| not last", answer(fields(32) + ",D|1,f33"), false},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto record = parseQuoteRecord(bytesOf(c.bytes));
    // ASSERT ends the whole test at the first wrong verdict, before any field is read from a
    // record that is not there.
    ASSERT_EQ(record.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ((*record)[c.index], c.value);
    }
  }
}

}  // namespace
}  // namespace brindlow
