/*
 * These tests check how quote bodies become GBK bytes before they are parsed. contentTypeCharset
 * takes the charset parameter from a Content-Type, lowercased and unquoted. quoteBodyAsGbk passes
 * GBK, GB2312, GB18030 or a missing charset through byte for byte. It reads a byte-order mark or
 * any other charset as UTF-8 and re-encodes it, turning characters GBK cannot hold into '?'. The
 * last test feeds a four-byte GB18030 character to both record parsers and checks that the fields
 * after it keep their places.
 */
#include <gmock/gmock.h>

#include "quotes/body_charset.h"
#include "quotes/quote_record.h"
#include "quotes/second_source.h"
#include "shell/values/codepage.h"

namespace brindlow {
namespace {

// Converts between Bytes and std::string byte for byte, with no change of encoding.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The parameter name matches in any case, spaces around '=' are allowed and quotes are removed. A
// bare "charset" or a longer name such as xcharset gives an empty result.
TEST(BodyCharset, TheCharsetOfAContentType) {
  const struct {
    const char* contentType;
    const char* charset;
  } cases[] = {
      {"text/html; charset=utf-8", "utf-8"},
      {"application/javascript; charset=GBK", "gbk"},
      {"text/html;charset=\"UTF-8\"", "utf-8"},
      {"text/plain; format=flowed; Charset = GB18030 ", "gb18030"},
      {"text/html", ""},
      {"", ""},
      {"text/html; charset", ""},
      {"text/html; xcharset=utf-8", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    EXPECT_EQ(contentTypeCharset(c.contentType), c.charset);
  }
}

TEST(BodyCharset, OnlyBodiesOutsideTheGbkFamilyAreConverted) {
  const std::string name = "五粮液";  // 9 UTF-8 bytes: read as GBK it eats the comma
  const std::string utf8 = "var hq_str_sz000858=\"" + name + ",148.700\";\n";
  const std::string gbkBody = "var hq_str_sz000858=\"" + gbk(name) + ",148.700\";\n";
  // GB18030's four-byte form of U+20BB7 (a character GBK lacks), then a comma.
  const std::string fourBytes = "var hq_str_sz000858=\"\x95\x32\x82\x36,148.700\";\n";
  const struct {
    const char* what;
    std::string body;
    const char* contentType;
    std::string expected;
  } cases[] = {
      {"UTF-8", utf8, "text/html; charset=utf-8", gbkBody},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, "text/html; charset=UTF-8", gbkBody},
      {"a byte-order mark says UTF-8 without a charset", "\xEF\xBB\xBF" + utf8, "text/html",
       gbkBody},
      {"another charset is read as UTF-8", utf8, "text/html; charset=iso-8859-1", gbkBody},
      {"what GBK lacks becomes ?", "v_x=\"\xF0\xA0\xAE\xB7~1\";", "text/html; charset=utf-8",
       "v_x=\"?~1\";"},
      {"GBK stays byte for byte", gbkBody, "application/javascript; charset=GBK", gbkBody},
      {"no charset: GBK", gbkBody, "text/html", gbkBody},
      {"no Content-Type: GBK", gbkBody, "", gbkBody},
      {"GB2312", gbkBody, "text/html; charset=gb2312", gbkBody},
      {"GB18030 keeps its four-byte characters", fourBytes, "text/html; charset=GB18030",
       fourBytes},
      {"empty", "", "text/html; charset=utf-8", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(textOf(quoteBodyAsGbk(bytesOf(c.body), c.contentType)), c.expected);
  }
}

// A GB18030 four-byte character is two byte pairs to the GBK reading, so the
// field after it stays where it is in both sources' records.
TEST(BodyCharset, FourByteCharactersShiftNoField) {
  const std::string name = "\x95\x32\x82\x36";
  std::string first = name;
  // Puts the name first and then the fields 1 to 32, so field 1 must read "1" if the name was
  // split as one field.
  for (int i = 1; i < 33; ++i) first += "," + std::to_string(i);
  const auto record = parseQuoteRecord(bytesOf("var hq_str_sz000858=\"" + first + "\";"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ((*record)[0], name);
  EXPECT_EQ((*record)[1], "1");

  std::string second = "51~" + name + "~000858~148.70~148.00~148.10~1000";
  // Fills the tilde-separated fields up to index 87 with "0", leaving index 30 empty. The parsed
  // record is then checked at positions 0, 3 and 8.
  for (int i = 7; i < 88; ++i) second += i == 30 ? "~" : "~0";
  const SecondSourceAnswer answer =
      parseSecondSourceRecord(bytesOf("v_sz000858=\"" + second + "\";"));
  ASSERT_EQ(answer.outcome, SecondSourceOutcome::Record);
  EXPECT_EQ(answer.record[0], name);
  EXPECT_EQ(answer.record[3], "148.700");
  EXPECT_EQ(answer.record[8], "100000");
}

}  // namespace
}  // namespace brindlow
