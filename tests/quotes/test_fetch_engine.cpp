// The fetch engine: the requests of httpGet, made from the event loop without
// blocking it.
#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <optional>

#include "eventually.h"
#include "quotes/fetch_engine.h"
#include "quotes/http.h"
#include "resolver_stub.h"
#include "seam_guard.h"
#include "support_http_server.h"

namespace brindlow {
namespace {

using testing::HttpTestServer;
using testing::RecordedRequest;
using testing::Reply;
using testing::Routes;

// Copies the body bytes into a string so they can be compared directly.
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One fetch, waited for.
std::optional<FetchResult> fetchAndWait(const Text& url, const HttpOptions& options = {}) {
  std::optional<FetchResult> result;
  // The PendingFetch must live until the wait ends. Dropping it cancels the fetch, and the
  // callback would never run.
  PendingFetch fetch = fetchAsync(url, options, [&](FetchResult r) { result = std::move(r); });
  // Gives nullopt after 20 s with no answer, so callers ASSERT_TRUE on the result.
  if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000)) return std::nullopt;
  return result;
}

// The seams member lets a test shorten the HTTP limits before it fetches.
class FetchEngineTest : public ::testing::Test {
 protected:
  testing::SeamGuard seams;
};

// The path has spaces and a raw non-ASCII byte. httpGet and fetchAsync must send identical raw
// requests, with the path unescaped in an HTTP/1.0 request line.
TEST_F(FetchEngineTest, SendsTheVeryBytesOfHttpGet) {
  HttpTestServer server(Reply::ok("var hq_str_sh601288=\"\";\n"));
  const Text url = server.url("/list=sh601288 60 GBK\xB9\xFA");
  const HttpOptions options{kQuoteReferer};
  EXPECT_EQ(textOf(httpGet(url, options)), "var hq_str_sh601288=\"\";\n");
  const std::optional<FetchResult> result = fetchAndWait(url, options);
  ASSERT_TRUE(result);
  EXPECT_EQ(textOf(result->body), "var hq_str_sh601288=\"\";\n");
  EXPECT_EQ(result->outcome.status, 200);
  EXPECT_EQ(result->outcome.curlCode, 0);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].raw, requests[0].raw);
  EXPECT_EQ(requests[1].requestLine, "GET /list=sh601288 60 GBK\xB9\xFA HTTP/1.0");
}

// The callback never runs inside fetchAsync, even for text that does not split as a URL and fails
// without a request. Until the answer is delivered, the fetch reports itself active.
TEST_F(FetchEngineTest, AnswersComeFromTheEventLoopNeverFromTheCall) {
  HttpTestServer server(Reply::ok("x"));
  bool called = false;
  // Also for a URL that does not split, which fails without a request.
  for (const Text& url : {server.url("/a"), Text("not a url")}) {
    called = false;
    PendingFetch fetch = fetchAsync(url, {}, [&](FetchResult) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(fetch.active());
    ASSERT_EVENTUALLY(called);
    EXPECT_FALSE(fetch.active());
  }
}

// Three requests each wait 600 ms on the server. A 20 ms heartbeat reaching 10 beats shows the
// event loop was not blocked while they waited.
TEST_F(FetchEngineTest, TheWindowKeepsItsEventsWhileAnswersAreSlow) {
  Reply slow = Reply::ok("late");
  slow.delay = std::chrono::milliseconds(600);
  HttpTestServer server(slow);
  int beats = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
  heartbeat.start(20);
  std::vector<PendingFetch> fetches;
  int answered = 0;
  for (int i = 0; i < 3; ++i) {
    fetches.push_back(fetchAsync(server.url("/" + std::to_string(i)), {},
                                 [&](FetchResult r) { answered += textOf(r.body) == "late"; }));
  }
  EXPECT_EQ(FetchEngine::instance().inFlight(), 3);
  ASSERT_EVENTUALLY_WITHIN(10000, answered == 3);
  EXPECT_EQ(server.mostConnectionsAtOnce(), 3);  // side by side, not one after another
  EXPECT_GE(beats, 10);                          // the loop ran all along
  EXPECT_EQ(FetchEngine::instance().inFlight(), 0);
}

// Leaving the scope destroys the PendingFetch and drops the in-flight count to 0 at once. The
// explicit cancel() shows the same thing for the second fetch.
TEST_F(FetchEngineTest, ADroppedFetchIsNeverAnswered) {
  Reply slow = Reply::ok("late");
  slow.delay = std::chrono::milliseconds(300);
  HttpTestServer server(slow);
  bool called = false;
  {
    PendingFetch fetch = fetchAsync(server.url("/a"), {}, [&](FetchResult) { called = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() > 0; }, 5000));
  }
  EXPECT_EQ(FetchEngine::instance().inFlight(), 0);
  PendingFetch cancelled = fetchAsync(server.url("/b"), {}, [&](FetchResult) { called = true; });
  cancelled.cancel();
  EXPECT_FALSE(cancelled.active());
  QTest::qWait(600);  // longer than the answers take
  EXPECT_FALSE(called);
}

// "../up/x" from /dir/sub/x resolves to /dir/up/x, counted as one redirect. The self-redirect
// stops at kMaxRedirects with an empty body.
TEST_F(FetchEngineTest, RedirectsAndFailuresAsHttpGetHasThem) {
  HttpTestServer server(Routes()
                            .on("/dir/sub/x", Reply::redirect("../up/x"))
                            .on("/dir/up/x", Reply::ok("moved"))
                            .on("/loop", Reply::redirect("/loop")));
  std::optional<FetchResult> result = fetchAndWait(server.url("/dir/sub/x"));
  ASSERT_TRUE(result);
  EXPECT_EQ(textOf(result->body), "moved");
  EXPECT_EQ(result->outcome.redirects, 1);

  result = fetchAndWait(server.url("/loop"));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->body.empty());
  EXPECT_EQ(result->outcome.redirects, kMaxRedirects);

  result = fetchAndWait("http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/");
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->body.empty());
  EXPECT_TRUE(result->outcome.unreachable());
}

// With a 700 ms request bound, a server that never answers ends the fetch between 600 and 3000 ms
// with no answer.
TEST_F(FetchEngineTest, ASilentServerEndsWithinTheRequestBound) {
  HttpLimits shorter;
  shorter.requestTimeout = std::chrono::milliseconds(700);
  seams.setHttpLimits(shorter);
  HttpTestServer server(Reply::neverAnswer());
  QElapsedTimer clock;
  clock.start();
  const std::optional<FetchResult> result = fetchAndWait(server.url("/list=sh601288"));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->body.empty());
  EXPECT_FALSE(result->outcome.answered());
  EXPECT_GE(clock.elapsed(), 600);
  EXPECT_LT(clock.elapsed(), 3000);
}

// A host never resolved waits for its lookup, in the event loop: the fetches
// go on as soon as the lookup ends, and none waits past the connect bound.
TEST_F(FetchEngineTest, AFirstLookupHoldsOnlyItsOwnFetchesAndNoLongerThanTheConnectBound) {
  // The hanging lookup holds the first fetch until the 500 ms connect bound. It then ends with
  // libcurl's timeout code 28 and counts as unreachable.
  HttpLimits shorter;
  shorter.connectTimeout = std::chrono::milliseconds(500);
  seams.setHttpLimits(shorter);
  HttpTestServer server(Reply::ok("ok"));
  testing::ResolverStub resolver;
  const Text url = "http://quotes.test:" + std::to_string(server.port()) + "/x";

  resolver.hang();
  QElapsedTimer clock;
  clock.start();
  int beats = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
  heartbeat.start(20);
  std::optional<FetchResult> late = fetchAndWait(url);
  ASSERT_TRUE(late);
  EXPECT_GE(clock.elapsed(), 400);
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_GE(beats, 10);  // the event loop ran meanwhile
  EXPECT_EQ(late->outcome.curlCode, 28);
  EXPECT_TRUE(late->outcome.unreachable());

  // Two fetches wait for the same lookup and go on when it ends.
  std::optional<FetchResult> first;
  std::optional<FetchResult> second;
  // Both fetches wait on the same unresolved host. Neither is answered 100 ms later, and both
  // finish once the lookup returns.
  PendingFetch a = fetchAsync(url, {}, [&](FetchResult r) { first = std::move(r); });
  PendingFetch b = fetchAsync(url, {}, [&](FetchResult r) { second = std::move(r); });
  QTest::qWait(100);
  EXPECT_FALSE(first || second);
  // A hanging lookup returns whatever answer is set when it is released, so the address must be
  // set before release().
  resolver.answer({"127.0.0.1"});
  resolver.release();
  ASSERT_EVENTUALLY(first && second);
  EXPECT_EQ(textOf(first->body), "ok");
  EXPECT_EQ(textOf(second->body), "ok");
  EXPECT_EQ(server.requestCount(), 2u);
}

}  // namespace
}  // namespace brindlow
