/*
 * Pins the byte-level behaviour of the text helpers. Lengths and left or right cuts count raw
 * bytes and ignore character boundaries. findText and splitText also count bytes, but they step
 * over the trail byte of a two-byte GBK character, so a match or a delimiter never starts inside
 * one. The table tests name each case with SCOPED_TRACE, turning GBK back into UTF-8 so that a
 * failure prints readable text.
 */
#include "shell/values/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/values/codepage.h"

namespace brindlow {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TextLength, CountsBytesNotCharacters) {
  EXPECT_EQ(textLength(""), 0);
  EXPECT_EQ(textLength("abc"), 3);
  // Two Chinese characters and "a" give 5, so each of those characters is two bytes.
  EXPECT_EQ(textLength(gbk("中文a")), 5);
}

TEST(TextLeftRight, CutsByBytes) {
  struct Case {
    const char* t;
    Integer n;
    const char* left;
    const char* right;
  };
  // A count of zero or below gives empty text. A count at or past the end gives the whole text,
  // and empty input stays empty whatever the count.
  const Case cases[] = {
      {"abc", 0, "", ""},       {"abc", -2, "", ""},  {"abc", 10, "abc", "abc"},
      {"abc", 3, "abc", "abc"}, {"abc", 1, "a", "c"}, {"", 5, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.t) + " n=" + std::to_string(c.n));
    EXPECT_EQ(textLeft(c.t, c.n), c.left);
    EXPECT_EQ(textRight(c.t, c.n), c.right);
  }
}

TEST(TextLeftRight, IgnoreCharacterBoundaries) {
  const Text text = gbk("中文");  // D6 D0 CE C4
  EXPECT_EQ(textLeft(text, 1), "\xD6");
  // Three bytes keep 中 whole plus the lead byte of 文 on its own; the cut is not moved back to a
  // boundary.
  EXPECT_EQ(textLeft(text, 3), "\xD6\xD0\xCE");
  EXPECT_EQ(textRight(text, 1), "\xC4");
}

TEST(FindText, Table) {
  struct Case {
    Text t;
    Text s;
    Integer expected;
  };
  // Positions are 1-based and -1 means not found. An empty needle matches at 1 in non-empty text
  // but not in empty text. In "abcabc", "ca" starts at byte 3. The "\xB0\x41" "A" literal is split
  // so that A is not read as a third hex digit of the escape.
  const Case cases[] = {
      {"abc", "", 1},
      {"", "", -1},
      {"", "a", -1},
      {"abc", "c", 3},
      {"abc", "abc", 1},
      {"abc", "abcd", -1},
      {"abcabc", "ca", 3},
      {"abc", "B", -1},  // case-sensitive
      {gbk("中,"), ",", 3},
      {gbk("上海\"x\";"), "\";", 7},
      // D0 CE is the trail of 中 and the lead of 文: it straddles two characters.
      {gbk("中文"), "\xD0\xCE", -1},
      // B0 41 is one character whose trail byte is "A".
      {"\xB0\x41"
       "A",
       "A", 3},
      {"\xB0\x41", "A", -1},
      {gbk("文中"), gbk("中"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gbkToUtf8(c.t) + " / " + gbkToUtf8(c.s));
    EXPECT_EQ(findText(c.t, c.s), c.expected);
  }
}

TEST(SplitText, Table) {
  struct Case {
    Text t;
    TextArray expected;
  };
  // A delimiter ends a field without opening a new one: "," gives one empty field and "a,b," gives
  // two. Empty text gives none, and a leading delimiter gives a leading empty field.
  const Case cases[] = {
      {"", {}},
      {",", {""}},
      {",,", {"", ""}},
      {"a,b,", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"abc", {"abc"}},
      {"12.5,,3", {"12.5", "", "3"}},
      {gbk("浦发银行,12.5"), {gbk("浦发银行"), "12.5"}},
      // A "," right after a lead byte is that character's trail, not a delimiter.
      {"\x81,a", {"\x81,a"}},
      {"a,\x81", {"a", "\x81"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gbkToUtf8(c.t));
    EXPECT_EQ(splitText(c.t, ","), c.expected);
  }
}

// An empty delimiter leaves the text whole, and empty text gives no fields at all.
TEST(SplitText, LongerAndEmptyDelimiters) {
  EXPECT_THAT(splitText("a::b::", "::"), ElementsAre("a", "b"));
  EXPECT_THAT(splitText("a:b", "::"), ElementsAre("a:b"));
  EXPECT_THAT(splitText("abc", ""), ElementsAre("abc"));
  EXPECT_THAT(splitText("", ""), IsEmpty());
}

TEST(SplitText, ThirtyThreeFieldRecord) {
  Text record;
  // Every number is followed by a comma, including 32; that last comma must not add a 34th field.
  for (int i = 0; i < 33; ++i) record += std::to_string(i) + ",";
  const TextArray fields = splitText(record, ",");
  ASSERT_EQ(fields.size(), 33u);
  EXPECT_EQ(fields[0], "0");
  EXPECT_EQ(fields[32], "32");
}

TEST(TextEquals, ComparesBytesOnly) {
  EXPECT_TRUE(textEquals("", Text()));
  EXPECT_TRUE(textEquals(gbk("√"), gbk("√")));
  EXPECT_FALSE(textEquals("a", "A"));
  EXPECT_FALSE(textEquals("a ", "a"));
}

// Bytes are taken up to the first zero, and bytes of 0x80 and above pass through unchanged in both
// directions.
TEST(BytesToText, StopsAtFirstZero) {
  EXPECT_EQ(bytesToText({}), "");
  EXPECT_EQ(bytesToText({'a', 'b'}), "ab");
  EXPECT_EQ(bytesToText({'a', 0, 'b'}), "a");
  EXPECT_EQ(bytesToText({0, 'b'}), "");
  EXPECT_EQ(bytesToText({0xD6, 0xD0}), "\xD6\xD0");
  EXPECT_EQ(textToBytes("a\xD6"), (Bytes{'a', 0xD6}));
}

}  // namespace
}  // namespace brindlow
