#pragma once
// One GET as httpGet makes it, hop by hop: redirects are followed here, not by
// libcurl, so that every hop's request target goes out byte for byte. The
// caller performs each hop's easy handle: httpGet one after another on the
// calling thread, the fetch engine on its multi handle in the event loop.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quotes/http.h"
#include "quotes/url.h"

namespace brindlow {

// libcurl's global state, set up by the first fetch and kept to the end; a
// failed set-up is tried again next time.
bool ensureClientContext();

// The cache every handle of the process shares: TLS sessions (and libcurl's
// DNS cache, which the pinned addresses of the host cache fill).
CURLSH* sharedClientCache();

class HttpRequest {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes the limits in force now; the whole-request bound starts here.
  HttpRequest(const Text& url, const HttpOptions& options);
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // The easy handle of the next hop, set up and ready to perform, owned by
  // the request; null when the request is over, or while it waits for the
  // first lookup of its host's name (awaitingLookup()).
  CURL* startHop();
  // The next hop waits for a name lookup; startHop again once it has ended
  // or lookupDeadline() has come (the connect time-out, lookup included).
  bool awaitingLookup() const { return lookupDeadline_.has_value() && !done_; }
  Clock::time_point lookupDeadline() const { return lookupDeadline_.value_or(Clock::now()); }
  // Blocks until the lookup awaited has ended or its deadline has come.
  void waitForLookup();
  // The hop's transfer ended with `result`. True when another hop follows (a
  // redirect within the limit); otherwise the request is over.
  bool finishHop(CURLcode result);

  bool done() const { return done_; }
  // The body of the last answer (empty after the redirect limit), and how the
  // request ended.
  Bytes takeBody();
  const HttpOutcome& outcome() const { return outcome_; }

  // One hop's easy handle and what its callbacks fill.
  struct Hop;

 private:
  void fail(CURLcode code, const std::string& detail);
  // The addresses to pin for the hop's host, or none while the hop must wait.
  std::optional<std::vector<std::string>> pinnedAddresses(Clock::time_point now);

  std::optional<UrlParts> url_;
  HttpOptions options_;
  HttpLimits limits_;
  Clock::time_point deadline_;
  int redirects_ = 0;
  std::optional<Clock::time_point> lookupStart_;
  std::optional<Clock::time_point> lookupDeadline_;
  std::uint64_t lookupsEnded_ = 0;  // of the host when the wait began
  std::unique_ptr<Hop> hop_;
  Bytes body_;
  HttpOutcome outcome_;
  bool done_ = false;
};

}  // namespace brindlow
