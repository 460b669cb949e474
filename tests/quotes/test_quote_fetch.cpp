// A share's quote from the first source, or from the second when the first
// fails, against one loopback server that plays both.
#include <gmock/gmock.h>

#include <QTest>
#include <fstream>
#include <iterator>
#include <mutex>

#include "quotes/quote_fetch.h"
#include "quotes/second_source.h"
#include "seam_guard.h"
#include "shell/values/codepage.h"
#include "support_http_server.h"
#include "test_data.h"

namespace brindlow {
namespace {

using testing::RecordedRequest;
using testing::Reply;

// Reads a data file from the quotes folder and copies its bytes into a std::string unchanged, so
// the GBK-encoded fixtures keep their raw bytes.
std::string fixture(const char* name) {
  const Bytes bytes = testing::testData(std::string("quotes/") + name);
  return std::string(bytes.begin(), bytes.end());
}

// One HttpTestServer plays both quote sources on one port. Its handler picks a reply by path: a
// target starting with "/list=" gets firstReply_, and every other target gets secondReply_. Tests
// set both replies with answer(), run fetch(), then check which paths were asked with asked().
class QuoteFetchTest : public ::testing::Test {
 protected:
  QuoteFetchTest()
      : server_([this](const RecordedRequest& request) {
          // Takes the same lock as answer(), so a reply is never read while it is being replaced.
          std::lock_guard lock(mutex_);
          // rfind with position 0 only matches at the start, so this is a starts-with test:
          // "/list=sh600000" goes to the first reply and "/q=sh600000" to the second.
          const bool first = request.target.rfind("/list=", 0) == 0;
          return first ? firstReply_ : secondReply_;
        }) {
    // Both endpoints and fallbackQuote point at the one server. Because fallbackQuote is set, a
    // second source exists; WithoutASecondSource removes it to test that case.
    ServiceEndpoints endpoints{{"127.0.0.1", server_.port()}, {"127.0.0.1", server_.port()}};
    endpoints.fallbackQuote = ServiceUrl{"http", "127.0.0.1", server_.port()};
    seams_.setEndpoints(endpoints);
    // The quote sources read time from now_, so tests move time by adding to now_ instead of
    // sleeping.
    setQuoteSourceClock([this] { return now_; });
  }

  void answer(Reply first, Reply second) {
    std::lock_guard lock(mutex_);
    firstReply_ = std::move(first);
    secondReply_ = std::move(second);
  }

  // Starts a fetch and runs the Qt event loop for up to 20 seconds until the callback stores an
  // answer. pending stays alive for the whole wait; ADroppedQuote shows that dropping it stops the
  // callback. On timeout the EXPECT fails and an empty QuoteAnswer is returned.
  QuoteAnswer fetch(const Text& prefix = "sh", const Text& code = "600000") {
    std::optional<QuoteAnswer> answer;
    PendingFetch pending = fetchQuote(prefix, code, [&](QuoteAnswer a) { answer = std::move(a); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    return answer.value_or(QuoteAnswer{});
  }

  // The paths asked since the last call, in order.
  std::vector<std::string> asked() {
    std::vector<std::string> paths;
    for (const RecordedRequest& r : server_.requests()) paths.push_back(r.target);
    // Clearing makes each call report only the requests since the previous call. Some tests call
    // asked() only for this reset.
    server_.clearRequests();
    return paths;
  }

  // Every "/list=" path gets this sh601288 record, even when sh600000 is asked. A name of 农业银行
  // therefore shows that the first source answered, and 浦发银行 that the second did.
  static Reply firstRecord() {
    return Reply::ok(fixture("sh601288.txt"), "application/javascript; charset=GBK");
  }
  static Reply secondRecord() {
    return Reply::ok(fixture("second_sh600000.txt"), "text/html; charset=GBK");
  }
  // The body "Kinsoku jikou desu!" is 19 bytes, which is the "19 bytes" in the reason test.
  static Reply kinsoku() { return Reply::withStatus(403, "Forbidden", "Kinsoku jikou desu!"); }

  testing::SeamGuard seams_;
  std::mutex mutex_;
  // Until a test calls answer(), both sources get 404.
  Reply firstReply_ = Reply::notFound();
  Reply secondReply_ = Reply::notFound();
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  // Declared last, so it is built after mutex_ and the replies its handler reads, and destroyed
  // before them.
  testing::HttpTestServer server_;
};

using ::testing::ElementsAre;

// A first-source answer that parses, whether it is a record or one the code rejects, is final. The
// second source is never asked, even though it has a record ready.
TEST_F(QuoteFetchTest, AnAnswerOfTheFirstSourceIsNeverAskedAgain) {
  const struct {
    const char* what;
    Reply first;
    bool accepted;
  } cases[] = {
      {"a record", firstRecord(), true},
      {"the empty record of an unknown code", Reply::ok("var hq_str_sh600999=\"\";\n"), false},
      {"a record of 32 fields", Reply::ok("var hq_str_sh600000=\"a,b\";\n"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answer(c.first, secondRecord());
    const QuoteAnswer quote = fetch();
    EXPECT_EQ(quote.record.has_value(), c.accepted);
    EXPECT_THAT(asked(), ElementsAre("/list=sh600000"));
  }
}

// Each kind of transport or content failure from the first source leads to exactly one request to
// the second, whose record becomes the answer.
TEST_F(QuoteFetchTest, ASourceFailureAsksTheSecondSourceAndItsRecordIsTheAnswer) {
  const struct {
    const char* what;
    Reply first;
  } failures[] = {
      {"403 Kinsoku jikou desu!", kinsoku()},
      {"FAILED", Reply::ok("FAILED")},
      {"an HTML page", Reply::ok("<html><body>blocked</body></html>", "text/html")},
      {"empty bytes", Reply::ok("")},
      {"cut short", Reply::ok("var hq_str_sh600000=\"a,b,c")},
      {"connection reset", Reply::reset()},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    // A failure puts the second source first for sixty seconds. Without this reset, every case
    // after the first would ask "/q=" first.
    resetQuoteSources();
    setQuoteSourceClock([this] { return now_; });
    answer(c.first, secondRecord());
    const QuoteAnswer quote = fetch();
    ASSERT_TRUE(quote.record.has_value());
    // Fields 0, 3 and 8 come from the second-source fixture but are read in the first source's
    // layout.
    EXPECT_EQ(gbkToUtf8((*quote.record)[0]), "浦发银行");
    EXPECT_EQ((*quote.record)[3], "7.210");
    EXPECT_EQ((*quote.record)[8], "123456700");
    EXPECT_THAT(asked(), ElementsAre("/list=sh600000", "/q=sh600000"));
  }
}

TEST_F(QuoteFetchTest, TheSecondSourceGetsTheSameRequestWithItsOwnReferrer) {
  answer(kinsoku(), secondRecord());
  fetch();
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The second request is compared byte for byte: HTTP/1.0, the Host of the test server, and its
  // own Referer.
  EXPECT_EQ(requests[1].raw,
            "GET /q=sh600000 HTTP/1.0\r\n"
            "Host: " +
                server_.hostPort() +
                "\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                "Referer: https://gu.qq.com/\r\n"
                "Accept: */*\r\n\r\n");
}

// When both sources fail, the answer carries the first source's HTTP 403. No reset happens between
// cases, so the source order can change, and HasSubstr allows for that.
TEST_F(QuoteFetchTest, BothFailingIsTheRejectionOfTheFirstAnswer) {
  const struct {
    const char* what;
    Reply second;
  } seconds[] = {
      {"unknown code", Reply::ok("v_pv_none_match=\"1\";\n")},
      {"down", Reply::withStatus(503, "Service Unavailable", "<html>503</html>")},
      {"too few fields", Reply::ok("v_sh600000=\"1~x~600000~7.21\";\n")},
  };
  for (const auto& c : seconds) {
    SCOPED_TRACE(c.what);
    answer(kinsoku(), c.second);
    const QuoteAnswer quote = fetch();
    EXPECT_FALSE(quote.record.has_value());
    EXPECT_THAT(quote.why, ::testing::HasSubstr("HTTP 403"));
    asked();
  }
}

TEST_F(QuoteFetchTest, TheReasonNamesEachSourceInTheOrderAsked) {
  const Reply down = Reply::withStatus(503, "Service Unavailable", "<html>503</html>");
  answer(kinsoku(), down);
  // Each source appears as "name: HTTP status, body bytes". The 16 bytes are the length of
  // "<html>503</html>".
  EXPECT_THAT(fetch().why, ::testing::StartsWith("first source: HTTP 403, 19 bytes; "
                                                 "second source: HTTP 503, 16 bytes - "));
  EXPECT_THAT(asked(), ElementsAre("/list=sh600000", "/q=sh600000"));
  // Now the second source goes first.
  EXPECT_THAT(fetch().why, ::testing::StartsWith("second source: HTTP 503, 16 bytes; "
                                                 "first source: HTTP 403, 19 bytes - "));
  // The clock has not moved, so the earlier failure still puts "/q=" ahead of "/list=".
  EXPECT_THAT(asked(), ElementsAre("/q=sh600000", "/list=sh600000"));
}

TEST_F(QuoteFetchTest, WithoutASecondSourceAFailureIsARejectionAfterOneRequest) {
  ServiceEndpoints endpoints = serviceEndpoints();
  endpoints.fallbackQuote.reset();
  seams_.setEndpoints(endpoints);
  answer(kinsoku(), secondRecord());
  EXPECT_FALSE(fetch().record.has_value());
  EXPECT_FALSE(fetch().record.has_value());
  // With no second source, a failure does not reorder anything, so both fetches ask "/list=" once
  // each.
  EXPECT_THAT(asked(), ElementsAre("/list=sh600000", "/list=sh600000"));
}

TEST_F(QuoteFetchTest, TheSecondSourceGoesFirstForSixtySecondsAfterAFailure) {
  answer(kinsoku(), secondRecord());
  fetch();
  EXPECT_THAT(asked(), ElementsAre("/list=sh600000", "/q=sh600000"));

  answer(firstRecord(), secondRecord());  // the first source is back, unknown to us yet
  now_ += std::chrono::seconds(59);
  EXPECT_EQ(gbkToUtf8((*fetch().record)[0]), "浦发银行");
  // At 59 seconds the second source still goes first and answers, so the first source is not
  // asked.
  EXPECT_THAT(asked(), ElementsAre("/q=sh600000"));

  now_ += std::chrono::seconds(1);
  EXPECT_EQ(gbkToUtf8((*fetch().record)[0]), "农业银行");
  // At exactly 60 seconds the first source is asked first again.
  EXPECT_THAT(asked(), ElementsAre("/list=sh600000"));
}

TEST_F(QuoteFetchTest, WhileTheSecondGoesFirstItsFailureOrUnknownCodeAsksTheFirst) {
  answer(kinsoku(), secondRecord());
  fetch();
  asked();
  for (Reply second : {Reply::reset(), Reply::ok("v_pv_none_match=\"1\";\n")}) {
    answer(firstRecord(), second);
    EXPECT_EQ(gbkToUtf8((*fetch().record)[0]), "农业银行");
    EXPECT_THAT(asked(), ElementsAre("/q=sh600000", "/list=sh600000"));
    // The first source answered: it goes first again.
    answer(kinsoku(), secondRecord());
    fetch();
    asked();
  }
}

// The 403 is held back 300 ms. PendingFetch is destroyed as soon as the first request arrives.
// After 600 ms, longer than the delay, the callback has not run and the second source was never
// asked.
TEST_F(QuoteFetchTest, ADroppedQuoteAsksNothingMore) {
  Reply slow = kinsoku();
  slow.delay = std::chrono::milliseconds(300);
  answer(slow, secondRecord());
  bool called = false;
  {
    PendingFetch pending = fetchQuote("sh", "600000", [&](QuoteAnswer) { called = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.requestCount() == 1; }, 5000));
  }
  QTest::qWait(600);
  EXPECT_FALSE(called);
  EXPECT_THAT(asked(), ElementsAre("/list=sh600000"));
}

}  // namespace
}  // namespace brindlow
