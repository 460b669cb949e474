#pragma once
// The one HTTP GET through which every fetch of the program goes, and the two
// requests built on it.

#include <chrono>
#include <cstddef>
#include <string>

#include "shell/values/text.h"

namespace brindlow {

// Bounds on one fetch. Every fetch blocks the window, so none may hang it.
inline constexpr std::chrono::milliseconds kConnectTimeout{5'000};
inline constexpr std::chrono::milliseconds kRequestTimeout{15'000};  // the whole call
inline constexpr std::size_t kBodyCap =
    std::size_t{8} * 1024 * 1024;  // bytes beyond it are dropped
inline constexpr int kMaxRedirects = 10;

inline constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// The public quote service answers 403 to requests without a referrer of its
// own site, so quote requests carry one; no other request does.
inline constexpr const char* kQuoteReferer = "https://finance.sina.com.cn/";

struct HttpOptions {
  Text referer;  // sent as "Referer" when not empty
};

// How a fetch ended, for the reason a failure is logged with. The body alone
// tells the caller nothing of it.
struct HttpOutcome {
  int curlCode = 0;         // libcurl's CURLcode of the last transfer; 0 when it completed
  std::string curlText;     // curl_easy_strerror of it, and libcurl's detail when it gave one
  long status = 0;          // the HTTP status of the last answer; 0 when none came
  std::size_t bytes = 0;    // the body bytes returned
  int redirects = 0;        // redirects followed
  std::string contentType;  // the last answer's Content-Type as sent; empty when none

  // "HTTP 200, 312 bytes" or "curl 7: Couldn't connect to server (...)".
  std::string describe() const;
  // True when a server answered (with any status).
  bool answered() const;
  // True when no server could be reached: the name did not resolve, or the
  // connection was refused or timed out before any answer.
  bool unreachable() const;
};

// GET of an http or https URL: the body of the answer whatever its status, the
// bytes received so far when the transfer breaks off (or reaches kBodyCap),
// and empty bytes when the URL cannot be split, no connection is made, or the
// redirects go on past kMaxRedirects. The
// path goes out as the request target byte for byte, without escaping, cut at
// its first "#". HTTP/1.0, no proxy, no cookies, no cache; redirects followed.
Bytes httpGet(const Text& url);
Bytes httpGet(const Text& url, const HttpOptions& options);
Bytes httpGet(const Text& url, const HttpOptions& options, HttpOutcome& outcome);

// The outcome of the calling thread's last httpGet, fetchQuoteText or
// fetchChartImage.
const HttpOutcome& lastHttpOutcome();

// "/list=" + prefix + code on the quote service, with the quote referrer. The
// code goes out as typed: a byte that cannot stand in a request target (a
// space, "#", "%", a control character, a GBK byte) is percent-encoded.
Bytes fetchQuoteText(const Text& prefix, const Text& code);
// "/newchart/min/n/" + prefix + code + ".gif" on the chart service, the code
// encoded as for the quote.
Bytes fetchChartImage(const Text& prefix, const Text& code);

// The URLs the two fetches request (the service origin and the path).
Text quoteUrl(const Text& prefix, const Text& code);
Text chartUrl(const Text& prefix, const Text& code);

// Test seam: shorter bounds keep time-out tests fast. Call only while no fetch
// runs; resetHttpLimits() restores the constants above.
struct HttpLimits {
  std::chrono::milliseconds connectTimeout = kConnectTimeout;
  std::chrono::milliseconds requestTimeout = kRequestTimeout;
  std::size_t bodyCap = kBodyCap;
};
void setHttpLimitsForTesting(const HttpLimits& limits);
void resetHttpLimits();
// The limits a request starting now takes.
HttpLimits currentHttpLimits();

}  // namespace brindlow
