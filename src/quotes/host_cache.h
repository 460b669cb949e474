#pragma once
// The last good addresses of each service host, so that a name lookup is
// never on the way of a fetch once the host has been found: an answer is
// refreshed in the background before it expires, and a refresh that fails or
// hangs leaves the last good addresses in use (RFC 8767, "serving stale") and
// is tried again. Only a host never resolved waits for a lookup. Transfers get
// the addresses pinned (CURLOPT_RESOLVE), so libcurl looks no name up itself.
//
// Lookups run on short-lived threads of their own (getaddrinfo cannot be
// abandoned); everything else happens on the caller's thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brindlow {

class HostCache {
 public:
  using Clock = std::chrono::steady_clock;
  // Looks a name up and blocks meanwhile: its addresses as text ("10.0.0.1",
  // "::1"), or none when the lookup failed. Runs on a lookup thread.
  using Resolver = std::function<std::optional<std::vector<std::string>>(const std::string& host)>;

  struct Times {
    // An answer counts as fresh this long (the system resolver gives no TTL;
    // libcurl's own cache keeps a name a minute).
    std::chrono::milliseconds fresh{60'000};
    // The refresh starts this long before the answer expires.
    std::chrono::milliseconds refreshAhead{15'000};
    // A failed or hanging refresh is tried again after this.
    std::chrono::milliseconds retry{5'000};
    // Addresses older than this are no longer served (RFC 8767 suggests one
    // to three days).
    std::chrono::milliseconds maxStale{std::chrono::hours(24)};
  };

  // What a transfer may use now.
  struct Answer {
    std::vector<std::string> addresses;  // the last good ones; empty when none
    std::uint64_t lookupsEnded = 0;      // lookups of the host that have ended so far
  };

  // The process's cache.
  static HostCache& instance();

  // The addresses of `host` to use now. Starts a lookup in the background
  // when none is running and the addresses are due for a refresh, or there
  // are none.
  Answer resolve(const std::string& host);

  // Waits until a lookup of `host` ends after `ended` lookups had ended, or
  // until `deadline`; then what resolve would give, without starting one.
  Answer waitForLookup(const std::string& host, std::uint64_t ended, Clock::time_point deadline);

  // The addresses of `host` could not be connected to: they are refreshed at
  // the next use, and served meanwhile.
  void suspect(const std::string& host);

  // `changed` runs on a lookup thread each time a lookup ends; unsubscribe
  // waits for a call in progress.
  std::uint64_t subscribe(std::function<void()> changed);
  void unsubscribe(std::uint64_t id);

  // Test seams: the resolver, the clock and the times; reset() forgets every
  // host and restores the system resolver, the steady clock and the times.
  void setResolver(Resolver resolver);
  void setClock(std::function<Clock::time_point()> clock);
  void setTimes(const Times& times);
  void reset();

  // True when `host` is a name to look up, not an IPv4 or bracketed IPv6
  // address.
  static bool isName(const std::string& host);

  // getaddrinfo, every address of both families in its order.
  static std::optional<std::vector<std::string>> systemResolve(const std::string& host);

 private:
  struct Entry {
    std::vector<std::string> addresses;
    Clock::time_point resolvedAt{};
    Clock::time_point lastAttempt{};
    bool lookingUp = false;
    bool suspect = false;
    std::uint64_t lookupsEnded = 0;
  };

  HostCache();
  Answer answerFor(const Entry& entry, Clock::time_point now) const;
  void startLookup(const std::string& host, Entry& entry, Clock::time_point now);
  void lookupEnded(std::uint64_t epoch, const std::string& host,
                   std::optional<std::vector<std::string>> addresses);

  std::mutex mutex_;
  std::condition_variable ended_;
  std::map<std::string, Entry> entries_;
  Resolver resolver_;
  std::function<Clock::time_point()> clock_;
  Times times_;
  std::uint64_t epoch_ = 0;  // lookups of an earlier epoch are ignored

  std::mutex subscribersMutex_;
  std::map<std::uint64_t, std::function<void()>> subscribers_;
  std::uint64_t nextSubscriber_ = 1;
};

}  // namespace brindlow
