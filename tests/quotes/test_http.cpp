/*
 * Drives httpGet, fetchQuoteText and fetchChartImage against an in-process test server, checking
 * each request byte for byte along with the bodies returned for odd answers. It also covers
 * redirect and timeout bounds, proxy and credential handling, and host lookups through a stub
 * resolver. Each fixture holds a SeamGuard; tests use it to point the service endpoints at the
 * server's port or to shorten the HTTP limits. HostLookup adds a server and a ResolverStub whose
 * simulated clock the tests advance, walking a cached name through its fresh, due and expired
 * states. lastHttpOutcome, or an HttpOutcome passed to httpGet, tells the curl code and
 * Content-Type of the last call.
 */
#include <gmock/gmock.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "quotes/host_cache.h"
#include "quotes/http.h"
#include "quotes/service_endpoints.h"
#include "resolver_stub.h"
#include "seam_guard.h"
#include "shell/values/codepage.h"
#include "support_environment.h"
#include "support_http_server.h"
#include "support_socket.h"

namespace brindlow {
namespace {

using ::testing::ElementsAre;
using testing::HttpTestServer;
using ::testing::IsEmpty;
using testing::RecordedRequest;
using testing::Reply;
using testing::Routes;
using Clock = std::chrono::steady_clock;

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Uses steady_clock, so the timing bounds below are not thrown off by changes to the system clock.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class HttpGet : public ::testing::Test {
 protected:
  testing::SeamGuard seams;

  // The EXPECT records a failure unless exactly one request came. With none, an empty string is
  // returned, so the caller's comparison fails instead of front() reading an empty vector.
  std::string only(const HttpTestServer& server) {
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? std::string() : requests.front().raw;
  }
};

// The whole raw request is compared, so an added, dropped or reordered header, a version other
// than HTTP/1.0, or line ends other than CRLF fail the test.
TEST_F(HttpGet, QuoteRequestGoesOutExactly) {
  HttpTestServer server(Reply::ok("var hq_str_sh601288=\"\";\n"));
  seams.pointServicesAt(server.port());
  EXPECT_EQ(textOf(fetchQuoteText("sh", "601288")), "var hq_str_sh601288=\"\";\n");
  EXPECT_EQ(only(server),
            "GET /list=sh601288 HTTP/1.0\r\n"
            "Host: " +
                server.hostPort() +
                "\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                "Referer: https://finance.sina.com.cn/\r\n"
                "Accept: */*\r\n"
                "\r\n");
}

// The same layout as the quote request, with no Referer line between User-Agent and Accept.
TEST_F(HttpGet, ChartRequestHasNoReferrer) {
  HttpTestServer server(Reply::ok("GIF89a", "image/gif"));
  seams.pointServicesAt(server.port());
  EXPECT_EQ(textOf(fetchChartImage("sz", "000002")), "GIF89a");
  EXPECT_EQ(only(server),
            "GET /newchart/min/n/sz000002.gif HTTP/1.0\r\n"
            "Host: " +
                server.hostPort() +
                "\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                "Accept: */*\r\n"
                "\r\n");
}

// Each code goes through both fetchers. Requests are cleared per case, so index 0 is this case's
// quote request and index 1 its chart request. Space, "#", control bytes, "%", GBK bytes, quotes
// and brackets are percent-encoded, while unreserved characters and sub-delimiters stay as typed.
// For example, "6%41" goes out as "6%2541" because the "%" itself becomes "%25".
TEST_F(HttpGet, QuoteAndChartTargetsCarryTheCodeAsTyped) {
  HttpTestServer server(Reply::ok("ok"));
  seams.pointServicesAt(server.port());
  const struct {
    std::string code;
    std::string encoded;  // in the request target; the server decodes it back to the code
  } cases[] = {
      {"601288", "601288"},
      {"60000 ", "60000%20"},  // a trailing space would end the request line's target
      {"08#1", "08%231"},      // "#" would cut the target there
      {"6\t\x7f", "6%09%7F"},
      {"6%41", "6%2541"},  // "%41" typed is not "A"
      {gbk("浦发"), "%C6%D6%B7%A2"},
      {"6-._~!$&'()*+,;=:@/?", "6-._~!$&'()*+,;=:@/?"},
      {"6\"<>[\\]^`{|}", "6%22%3C%3E%5B%5C%5D%5E%60%7B%7C%7D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    server.clearRequests();
    fetchQuoteText("sh", c.code);
    fetchChartImage("sz", c.code);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "GET /list=sh" + c.encoded + " HTTP/1.0");
    EXPECT_EQ(requests[1].requestLine, "GET /newchart/min/n/sz" + c.encoded + ".gif HTTP/1.0");
  }
}

// Unlike the fetchers, httpGet sends the path it is given without encoding: a space, raw GBK bytes
// and "%41" reach the server as they are. Only the fragment is dropped, from the first "#" on.
// When nothing is left, the target is "/".
TEST_F(HttpGet, TargetGoesOutByteForByte) {
  HttpTestServer server(Reply::ok("ok"));
  const struct {
    std::string path;    // after the host and port
    std::string target;  // as the server must see it
  } cases[] = {
      {"/list=sh60000 ", "/list=sh60000 "},  // a code typed with a trailing space
      {"/list=sh" + gbk("浦发银行"), "/list=sh" + gbk("浦发银行")},
      {"/a b/%41?x=1&y=\"", "/a b/%41?x=1&y=\""},
      {"/list=sh601288#fragment#more", "/list=sh601288"},
      {"#fragment", "/"},
      {"", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.clearRequests();
    EXPECT_EQ(textOf(httpGet(server.url(c.path))), "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET " + c.target + " HTTP/1.0");
  }
}

// The routes cover error statuses, a connection closed after 400 of 1000 body bytes, a body marked
// gzip, no Content-Length, chunked transfer, an empty body and a reset. httpGet returns whatever
// body arrived, whatever the status; of all the encodings, only the chunked framing is undone.
TEST_F(HttpGet, EveryAnswerBodyIsReturned) {
  const std::string page = "<html><body><h1>404 Not Found</h1></body></html>\n";
  Reply partial = Reply::ok(std::string(1000, 'x'));
  partial.closeAfterBodyBytes = 400;
  Reply gzip = Reply::ok("\x1f\x8b\x08\x00raw");
  gzip.headers.emplace_back("Content-Encoding", "gzip");
  Reply noLength = Reply::ok("to the end");
  noLength.contentLength = false;
  HttpTestServer server(
      Routes()
          .on("/missing", Reply::withStatus(404, "Not Found", page))
          .on("/error", Reply::withStatus(500, "Internal Server Error", "oops"))
          .on("/forbidden", Reply::withStatus(403, "Forbidden", "Kinsoku jikou desu!"))
          .on("/partial", partial)
          .on("/gzip", gzip)
          .on("/no-length", noLength)
          .on("/chunked", Reply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"))
          .on("/empty", Reply::ok(""))
          .on("/reset", Reply::reset()));
  const struct {
    const char* path;
    std::string body;
  } cases[] = {
      {"/missing", page},
      {"/error", "oops"},
      {"/forbidden", "Kinsoku jikou desu!"},
      {"/partial", std::string(400, 'x')},  // what came before the read failed
      {"/gzip", "\x1f\x8b\x08\x00raw"},     // no content decoding
      {"/no-length", "to the end"},
      {"/chunked", "hello world"},  // transfer decoding
      {"/empty", ""},
      {"/reset", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(textOf(httpGet(server.url(c.path))), c.body);
  }
}

// The 302's "next" is relative, so it resolves against /dir/start to /dir/next. The fragment in
// the 307's target is dropped before /new is asked for.
TEST_F(HttpGet, RedirectsAreFollowedABoundedNumberOfTimes) {
  HttpTestServer server(Routes()
                            .on("/old", Reply::redirect("/dir/start", 301))
                            .on("/dir/start", Reply::redirect("next", 302))
                            .on("/dir/next", Reply::redirect("/new#frag", 307))
                            .on("/new", Reply::ok("moved here"))
                            .on("/loop", Reply::redirect("/loop")));
  EXPECT_EQ(textOf(httpGet(server.url("/old"))), "moved here");
  std::vector<std::string> targets;
  for (const RecordedRequest& r : server.requests()) targets.push_back(r.target);
  EXPECT_THAT(targets, ElementsAre("/old", "/dir/start", "/dir/next", "/new"));
  for (const RecordedRequest& r : server.requests()) EXPECT_EQ(r.version, "HTTP/1.0");

  // For the loop, kMaxRedirects hops are followed after the first request, so kMaxRedirects + 1
  // requests reach the server before curl gives up.
  server.clearRequests();
  const std::string loopBody = textOf(httpGet(server.url("/loop")));
  EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(kMaxRedirects + 1));
  EXPECT_EQ(loopBody, "");  // the last answer is a redirect too: no body to give
  EXPECT_EQ(lastHttpOutcome().curlCode, CURLE_TOO_MANY_REDIRECTS);
}

// The charset of a quote answer is read from it, so the outcome keeps the
// last answer's Content-Type as it came, whatever the header's case.
TEST_F(HttpGet, TheLastAnswersContentTypeIsKept) {
  HttpTestServer server(
      Routes()
          .on("/utf8", Reply::ok("x", "text/html; charset=utf-8"))
          .on("/moved", Reply::redirect("/utf8"))
          .on("/shouted", Reply::raw("HTTP/1.0 200 OK\r\ncontent-TYPE:\t text/plain \r\n\r\nx"))
          .on("/none", Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx")));
  // /moved shows that the type comes from the answer after the redirect. /shouted shows the header
  // name matched without regard to case, with the leading whitespace removed and the trailing
  // space kept. /none gives an empty string when there is no header.
  const struct {
    const char* target;
    const char* contentType;
  } cases[] = {{"/utf8", "text/html; charset=utf-8"},
               {"/moved", "text/html; charset=utf-8"},
               {"/shouted", "text/plain "},
               {"/none", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    HttpOutcome outcome;
    EXPECT_EQ(textOf(httpGet(server.url(c.target), {}, outcome)), "x");
    EXPECT_EQ(outcome.contentType, c.contentType);
  }
}

// Both spellings of the proxy variable name a loopback port where nothing listens. Were the proxy
// used, the fetch would fail and the body would be empty instead of "direct". The variables are
// unset before the check, so they do not reach later tests.
TEST_F(HttpGet, NoProxyEvenWhenTheEnvironmentNamesOne) {
  HttpTestServer server(Reply::ok("direct"));
  const std::string proxy = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort());
  testing::setEnvironmentVariable("http_proxy", proxy);
  testing::setEnvironmentVariable("HTTP_PROXY", proxy);
  const Bytes body = httpGet(server.url("/x"));
  testing::unsetEnvironmentVariable("http_proxy");
  testing::unsetEnvironmentVariable("HTTP_PROXY");
  EXPECT_EQ(textOf(body), "direct");
}

// The server answers 401 with a Basic challenge until a request carries Authorization, then echoes
// that header as the body. Two requests, the first without the header, show that the credentials
// in the URL are sent only after the challenge.
TEST_F(HttpGet, CredentialsOnlyWhenTheServerAsks) {
  HttpTestServer server([](const RecordedRequest& r) {
    if (!r.header("Authorization")) {
      Reply challenge = Reply::withStatus(401, "Unauthorized", "who?");
      challenge.headers.emplace_back("WWW-Authenticate", "Basic realm=\"quotes\"");
      return challenge;
    }
    return Reply::ok(*r.header("Authorization"));
  });
  const std::string url = "http://user:secret@" + server.hostPort() + "/private";
  EXPECT_EQ(textOf(httpGet(url)), "Basic dXNlcjpzZWNyZXQ=");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].header("Authorization"));
}

// The URLs are empty, have no scheme, use a scheme other than http, inject a header through CRLF
// in the path, or name port 0. Each must be turned down before any connection is made, so the
// server's count stays 0.
TEST_F(HttpGet, UnusableUrlsGiveEmptyBytesWithoutARequest) {
  HttpTestServer server(Reply::ok("should not be asked"));
  const std::string hostPort = server.hostPort();
  for (const std::string& url :
       {std::string(), hostPort + "/x", "ftp://" + hostPort + "/x",
        "http://" + hostPort + "/a\r\nX: y", std::string("http://127.0.0.1:0/x")}) {
    SCOPED_TRACE(url);
    EXPECT_THAT(httpGet(url), IsEmpty());
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

// Nothing listens on the closed port, so the connect is refused at once. The one-second bound
// shows there is neither a retry nor a wait for the connect bound.
TEST_F(HttpGet, ClosedPortGivesEmptyBytesAtOnce) {
  const auto start = Clock::now();
  const std::uint16_t port = testing::closedLoopbackPort();
  EXPECT_THAT(httpGet("http://127.0.0.1:" + std::to_string(port) + "/list=sh601288"), IsEmpty());
  EXPECT_LT(secondsSince(start), 1.0);
}

// The body runs 4096 bytes past the cap in a repeating a-to-z pattern. The comparison shows that
// the first kBodyCap bytes arrived in order and the rest was dropped.
TEST_F(HttpGet, BodyIsCappedAtEightMebibytes) {
  static_assert(kBodyCap == 8u * 1024 * 1024);
  std::string body(kBodyCap + 4096, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  HttpTestServer server(Reply::ok(body));
  const Bytes received = httpGet(server.url("/big"));
  ASSERT_EQ(received.size(), kBodyCap);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), body.begin()));
}

// The static_asserts pin the default bounds, and the seam then shortens the whole-request bound to
// 700 ms so the test runs quickly. A server that never answers must end the call between 0.6 and 3
// seconds, that is, at this bound and not at either default.
TEST_F(HttpGet, SilentServerEndsWithinTheRequestBound) {
  static_assert(kConnectTimeout == std::chrono::seconds(5));
  static_assert(kRequestTimeout == std::chrono::seconds(15));
  HttpLimits shorter;
  shorter.requestTimeout = std::chrono::milliseconds(700);
  seams.setHttpLimits(shorter);

  HttpTestServer server(Reply::neverAnswer());
  auto start = Clock::now();
  EXPECT_THAT(httpGet(server.url("/list=sh601288")), IsEmpty());
  EXPECT_GE(secondsSince(start), 0.6);
  EXPECT_LT(secondsSince(start), 3.0);

  // The bound covers the whole call, redirects included.
  Reply slow = Reply::redirect("/again");
  // Every hop to /again waits 300 ms. Ending under 2 seconds shows that the 700 ms bound counts
  // from the first request across all hops, not per hop.
  slow.delay = std::chrono::milliseconds(300);
  server.setReply(slow);
  start = Clock::now();
  EXPECT_THAT(httpGet(server.url("/again")), IsEmpty());
  EXPECT_LT(secondsSince(start), 2.0);
}

// A listener whose accept queue is full: the handshake of a further
// connection is never completed, so only the connect bound ends the wait.
class FullListener {
 public:
  // A backlog of 0 plus four connections that do not wait to complete fill the accept queue, so a
  // later connect gets neither acceptance nor refusal. Because port_ is declared before fd_, it is
  // already 0 when listenOnLoopback receives it.
  FullListener() : fd_(testing::listenOnLoopback(port_, 0)) {
    for (int i = 0; i < 4; ++i) fillers_.push_back(testing::connectWithoutWaiting(port_));
  }
  ~FullListener() {
    // The filler connections are closed before the listening socket.
    for (testing::Socket fd : fillers_) testing::closeSocket(fd);
    testing::closeSocket(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;
  testing::Socket fd_;
  std::vector<testing::Socket> fillers_;
};

// With the connect bound at 500 ms, the call must last at least 0.4 s, which a refused connect
// would not, and still end well before 3 s.
TEST_F(HttpGet, UnansweredConnectEndsWithinTheConnectBound) {
  HttpLimits shorter;
  shorter.connectTimeout = std::chrono::milliseconds(500);
  seams.setHttpLimits(shorter);
  FullListener listener;
  const auto start = Clock::now();
  EXPECT_THAT(httpGet("http://127.0.0.1:" + std::to_string(listener.port()) + "/x"), IsEmpty());
  EXPECT_GE(secondsSince(start), 0.4);  // it waited: no refusal came
  EXPECT_LT(secondsSince(start), 3.0);
}

// Names go through the host cache: a lookup off the way of every fetch but
// the first to a host.
class HostLookup : public HttpGet {
 protected:
  HostLookup() : server(Reply::ok("ok")) { resolver.answer({"127.0.0.1"}); }

  std::string url() const { return "http://quotes.test:" + std::to_string(server.port()) + "/x"; }
  // Reads what the host cache holds for quotes.test; the refresh test polls this until a
  // background lookup has stored its result.
  std::vector<std::string> cached() {
    return HostCache::instance().resolve("quotes.test").addresses;
  }

  HttpTestServer server;
  testing::ResolverStub resolver;
};

// After the first fetch there has been one lookup. Then, for a failing and for a hanging resolver,
// two simulated minutes pass. The next fetch still succeeds within 1 s from the last address,
// while a refresh goes out in the background. A fetch right after that starts no new lookup; one
// comes only after 5 more simulated seconds. release frees the lookup left hanging.
TEST_F(HostLookup, ServesTheLastAddressWhenTheResolverFailsOrHangsAndTriesAgain) {
  ASSERT_EQ(textOf(httpGet(url())), "ok");
  EXPECT_EQ(resolver.calls(), 1);
  EXPECT_THAT(only(server), ::testing::HasSubstr("Host: quotes.test:"));

  for (const bool hang : {false, true}) {
    SCOPED_TRACE(hang ? "hanging" : "failing");
    const int before = resolver.calls();
    if (hang) {
      resolver.hang();
    } else {
      resolver.fail();
    }
    resolver.advance(std::chrono::minutes(2));  // well past expiry
    auto start = Clock::now();
    EXPECT_EQ(textOf(httpGet(url())), "ok");
    EXPECT_LT(secondsSince(start), 1.0);
    ASSERT_TRUE(resolver.waitForCalls(before + 1));  // a refresh went out
    // Not again at once; again after the retry interval.
    EXPECT_EQ(textOf(httpGet(url())), "ok");
    EXPECT_EQ(resolver.calls(), before + 1);
    resolver.advance(std::chrono::seconds(5));
    start = Clock::now();
    EXPECT_EQ(textOf(httpGet(url())), "ok");
    EXPECT_LT(secondsSince(start), 1.0);
    EXPECT_TRUE(resolver.waitForCalls(before + 2));
  }
  resolver.release();
}

// 44 simulated seconds after the first lookup, the answer is still fresh; at 45 it is due. That
// fetch uses the old address while a refresh goes out.
TEST_F(HostLookup, RefreshesBeforeTheAnswerExpires) {
  ASSERT_EQ(textOf(httpGet(url())), "ok");
  resolver.answer({"127.0.0.2", "::1"});
  resolver.advance(std::chrono::seconds(44));
  EXPECT_EQ(textOf(httpGet(url())), "ok");
  EXPECT_EQ(resolver.calls(), 1);  // still fresh, not yet due
  resolver.advance(std::chrono::seconds(1));
  EXPECT_EQ(textOf(httpGet(url())), "ok");  // the old address serves the fetch that sets it off
  ASSERT_TRUE(resolver.waitForCalls(2));
  const std::vector<std::string> refreshed{"127.0.0.2", "::1"};
  // Polls up to 500 times at 10 ms each, about 5 seconds, for the background refresh to store the
  // new addresses.
  for (int i = 0; i < 500 && cached() != refreshed; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(cached(), refreshed);
  EXPECT_EQ(resolver.calls(), 2);
}

// With nothing cached and a hanging resolver, the fetch waits for the lookup no longer than the
// connect bound. It then ends with CURLE_OPERATION_TIMEDOUT and counts as unreachable. Once the
// resolver fails and the hung lookup is released, the next fetch fails fast with
// CURLE_COULDNT_RESOLVE_HOST. A working answer then lets a fetch through, and that is the only
// request the server ever gets.
TEST_F(HostLookup, AHostNeverResolvedWaitsNoLongerThanTheConnectBound) {
  HttpLimits shorter;
  shorter.connectTimeout = std::chrono::milliseconds(500);
  seams.setHttpLimits(shorter);
  resolver.hang();
  auto start = Clock::now();
  EXPECT_THAT(httpGet(url()), IsEmpty());
  EXPECT_GE(secondsSince(start), 0.4);
  EXPECT_LT(secondsSince(start), 3.0);
  EXPECT_EQ(lastHttpOutcome().curlCode, CURLE_OPERATION_TIMEDOUT);
  EXPECT_TRUE(lastHttpOutcome().unreachable());

  // A lookup that fails ends the fetch at once; the next fetch looks again.
  resolver.fail();
  resolver.release();
  start = Clock::now();
  EXPECT_THAT(httpGet(url()), IsEmpty());
  EXPECT_LT(secondsSince(start), 1.0);
  EXPECT_EQ(lastHttpOutcome().curlCode, CURLE_COULDNT_RESOLVE_HOST);
  resolver.answer({"127.0.0.1"});
  EXPECT_EQ(textOf(httpGet(url())), "ok");
  EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace brindlow
