/*
 * Runs each blocking GET through an HttpRequest, one hop at a time with curl_easy_perform. When
 * there are no addresses yet, it waits on the host cache between attempts. Limits are process-wide
 * behind a mutex, while the last outcome is kept per thread. The quote and chart URLs and their
 * fetches are built on that GET.
 */
#include "quotes/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "quotes/http_request.h"
#include "quotes/service_endpoints.h"
#include "quotes/url.h"

namespace brindlow {

namespace {

std::mutex limitsMutex;
HttpLimits activeLimits;

// One per thread, so that fetches on different threads do not overwrite each other's outcome.
thread_local HttpOutcome lastOutcome;

}  // namespace

HttpLimits currentHttpLimits() {
  std::lock_guard lock(limitsMutex);
  return activeLimits;
}

std::string HttpOutcome::describe() const {
  std::string text;
  if (curlCode != 0) {
    text = "curl " + std::to_string(curlCode) + ": " + curlText;
    if (status != 0) text += ", ";
  }
  // A failed transfer with no answer leaves out "HTTP". For example, code 7 with status 0 reads
  // "curl 7: …, 0 bytes".
  if (status != 0 || curlCode == 0) text += "HTTP " + std::to_string(status);
  text += ", " + std::to_string(bytes) + " bytes";
  if (redirects > 0) text += " after " + std::to_string(redirects) + " redirects";
  return text;
}

bool HttpOutcome::answered() const { return status != 0; }

bool HttpOutcome::unreachable() const {
  // Only a fetch with no HTTP status can count as unreachable.
  return !answered() && (curlCode == CURLE_COULDNT_RESOLVE_HOST ||
                         curlCode == CURLE_COULDNT_CONNECT || curlCode == CURLE_OPERATION_TIMEDOUT);
}

const HttpOutcome& lastHttpOutcome() { return lastOutcome; }

Bytes httpGet(const Text& url) { return httpGet(url, HttpOptions{}); }

Bytes httpGet(const Text& url, const HttpOptions& options) {
  return httpGet(url, options, lastOutcome);
}

Bytes httpGet(const Text& url, const HttpOptions& options, HttpOutcome& outcome) {
  HttpRequest request(url, options);
  for (;;) {
    CURL* hop = request.startHop();
    if (hop == nullptr) {
      // A null hop means the request is either done or waiting for a first lookup. After the wait,
      // startHop either gets addresses or fails the request.
      if (!request.awaitingLookup()) break;
      request.waitForLookup();
      continue;
    }
    // finishHop returns true only when a redirect is to be followed.
    if (!request.finishHop(curl_easy_perform(hop))) break;
  }
  Bytes body = request.takeBody();
  outcome = request.outcome();
  // The outcome also goes into the thread's last outcome, unless outcome already is that object.
  if (&outcome != &lastOutcome) lastOutcome = outcome;
  return body;
}

Text quoteUrl(const Text& prefix, const Text& code) {
  return serviceOrigin(serviceEndpoints().quote) + "/list=" + encodeForRequestTarget(prefix + code);
}

Text chartUrl(const Text& prefix, const Text& code) {
  return serviceOrigin(serviceEndpoints().chart) + "/newchart/min/n/" +
         encodeForRequestTarget(prefix + code) + ".gif";
}

Bytes fetchQuoteText(const Text& prefix, const Text& code) {
  return httpGet(quoteUrl(prefix, code), HttpOptions{kQuoteReferer});
}

Bytes fetchChartImage(const Text& prefix, const Text& code) {
  return httpGet(chartUrl(prefix, code));
}

void setHttpLimitsForTesting(const HttpLimits& limits) {
  std::lock_guard lock(limitsMutex);
  activeLimits = limits;
}

void resetHttpLimits() { setHttpLimitsForTesting(HttpLimits{}); }

}  // namespace brindlow
