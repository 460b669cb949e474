/*
 * Checks isFirstSourceFailure, which decides whether an answer from the first source counts as no
 * answer, against a table of statuses and bodies. It also checks holdsFirstSourceRecord against
 * recorded fixtures that parseQuoteRecord accepts. bytesOf, fixture and textOf convert between
 * text and the Bytes these functions take.
 */
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "quotes/first_source.h"
#include "quotes/quote_record.h"
#include "shell/values/codepage.h"
#include "test_data.h"

namespace brindlow {
namespace {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The name is joined onto "quotes/", so fixture("sh601288.txt") reads quotes/sh601288.txt from the
// test data.
Bytes fixture(const char* name) { return testing::testData(std::string("quotes/") + name); }

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One table row: what labels it in the trace, status 0 means no HTTP status came back at all, and
// failure is the expected result.
struct FailureCase {
  const char* what;
  long status;
  std::string body;
  bool failure;
};

TEST(FirstSourceFailure, WhatCountsAsNoAnswer) {
  const std::string record = textOf(fixture("sh601288.txt"));
  const std::string name = gbk("农业银行");
  // Rows above the source-failure group must come out false even where the parser would reject the
  // record; only the rows below count as the source failing.
  const FailureCase cases[] = {
      // Answers: the second source is not asked, whatever the parser makes of them.
      {"a good record", 200, record, false},
      {"the empty record of an unknown code", 200, "var hq_str_sh600999=\"\";\n", false},
      {"a record of 32 fields", 200, "var hq_str_sh601288=\"" + name + ",1,2\";\n", false},
      {"a code typed with a trailing space", 200, "var hq_str_sh60000 =\"\";\n", false},
      {"a record after other text", 200, "<!-- cached -->\nvar hq_str_sh601288=\"x\";", false},
      {"a second record cut short", 200, record + "var hq_str_sz000002=\"" + name, false},
      // Source failures.
      {"connection failed", 0, "", true},
      {"no status, a body all the same", 0, record, true},
      {"403 without the referrer", 403, "Kinsoku jikou desu!", true},
      {"the refusal with status 200", 200, "Kinsoku jikou desu!", true},
      {"FAILED", 200, "FAILED", true},
      {"empty bytes", 200, "", true},
      {"an error status with a record", 500, record, true},
      {"a 404 page", 404, "<html><body><h1>404 Not Found</h1></body></html>", true},
      {"an HTML page naming the variable", 200,
       "<html><script src=\"/hq_str_sh601288.js\"></script></html>", true},
      {"cut short before the closing mark", 200, record.substr(0, 40), true},
      {"a quote closing without a semicolon", 200, "var hq_str_sh601288=\"x\"\n", true},
      {"a line break inside the record", 200, "var hq_str_sh601288=\"x,\ny\";", true},
      {"no name", 200, "var hq_str_=\"\";", true},
      {"spaces around the equals sign", 200, "var hq_str_sh601288 = \"x\";", true},
      {"a zero byte before the record", 200, std::string("\0", 1) + record, true},
  };
  for (const FailureCase& c : cases) {
    // The label goes into any failure message, since the loop's check alone would not tell which
    // row failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isFirstSourceFailure(c.status, bytesOf(c.body)), c.failure);
  }
}

TEST(FirstSourceFailure, EveryParsedRecordIsAnAnswer) {
  // Whatever parseQuoteRecord accepts, a 200 answer with it is never a failure.
  for (const char* name : {"sh601288.txt", "sz000002.txt", "sh601288_post_close.txt"}) {
    SCOPED_TRACE(name);
    const Bytes body = fixture(name);
    // ASSERT ends this fixture's checks when the parser rejects it, because the two checks after
    // it rest on the body being a record.
    ASSERT_TRUE(parseQuoteRecord(body).has_value());
    EXPECT_TRUE(holdsFirstSourceRecord(body));
    EXPECT_FALSE(isFirstSourceFailure(200, body));
  }
}

}  // namespace
}  // namespace brindlow
