/*
 * Keeps one address entry per host under a single mutex and answers from it at once, while each
 * lookup runs on a detached thread of its own. resolve decides whether a lookup must start: there
 * are no usable addresses, a refresh is due, or a refresh has hung past the retry time. It then
 * returns the addresses still within maxStale, together with how many lookups of the host have
 * ended. A lookup thread reports through lookupEnded, which replaces the addresses only when new
 * ones came. It counts the ended lookup, wakes waitForLookup and calls the subscribers. reset
 * bumps the epoch, so that results from lookups started earlier are dropped.
 */
#include "quotes/host_cache.h"

#include <algorithm>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace brindlow {

HostCache& HostCache::instance() {
  // Never destroyed: a lookup thread may still be running when the process ends.
  static HostCache* const cache = new HostCache;
  return *cache;
}

HostCache::HostCache() : resolver_(&HostCache::systemResolve), clock_(&Clock::now) {}

bool HostCache::isName(const std::string& host) {
  if (host.empty() || host.front() == '[') return false;
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) != 1;
}

std::optional<std::vector<std::string>> HostCache::systemResolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Any getaddrinfo error counts as a failed lookup.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::vector<std::string> addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (a->ai_family == AF_INET)
      raw = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
    else if (a->ai_family == AF_INET6)
      raw = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
    // Entries of other families, or ones that fail to convert, are skipped. getaddrinfo may list
    // the same address more than once; only its first place is kept.
    if (raw == nullptr || inet_ntop(a->ai_family, raw, text, sizeof text) == nullptr) continue;
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
      addresses.emplace_back(text);
  }
  freeaddrinfo(found);
  // Finding no address is reported as a failure, so lookupEnded keeps the previous addresses.
  if (addresses.empty()) return std::nullopt;
  return addresses;
}

HostCache::Answer HostCache::answerFor(const Entry& entry, Clock::time_point now) const {
  Answer answer;
  answer.lookupsEnded = entry.lookupsEnded;
  // Addresses past maxStale are withheld, so the caller waits. With the default 24 hours, an entry
  // resolved 25 hours ago gives empty addresses.
  if (!entry.addresses.empty() && now - entry.resolvedAt < times_.maxStale)
    answer.addresses = entry.addresses;
  return answer;
}

HostCache::Answer HostCache::resolve(const std::string& host) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = clock_();
  Entry& entry = entries_[host];
  const bool usable = !entry.addresses.empty() && now - entry.resolvedAt < times_.maxStale;
  if (!entry.lookingUp) {
    if (!usable) {
      startLookup(host, entry, now);  // the caller waits for it
    } else {
      // With the default times (fresh 60 s, refreshAhead 15 s), a refresh starts once the answer
      // is 45 s old, or at once after suspect.
      const bool due =
          entry.suspect || now - entry.resolvedAt >= times_.fresh - times_.refreshAhead;
      // A refresh that failed waits before the next try; the addresses serve meanwhile.
      const bool failedLately =
          entry.lastAttempt > entry.resolvedAt && now - entry.lastAttempt < times_.retry;
      // lastAttempt later than resolvedAt means the last finished lookup brought nothing. After a
      // failure at 50 s, with retry at 5 s, the next lookup waits until 55 s.
      if (due && !failedLately) startLookup(host, entry, now);
    }
  } else if (usable && now - entry.lastAttempt >= times_.retry) {
    // A refresh that hangs: its answer is still welcome, but another one
    // goes out beside it.
    startLookup(host, entry, now);
  }
  return answerFor(entry, now);
}

HostCache::Answer HostCache::waitForLookup(const std::string& host, std::uint64_t ended,
                                           Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // The predicate compares against the caller's count, so a lookup that ended before the wait
  // began still ends it. The wait also returns at the deadline when no lookup ended.
  ended_.wait_until(lock, deadline, [&] { return entries_[host].lookupsEnded > ended; });
  return answerFor(entries_[host], clock_());
}

void HostCache::suspect(const std::string& host) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(host);
  if (found != entries_.end()) found->second.suspect = true;
}

void HostCache::startLookup(const std::string& host, Entry& entry, Clock::time_point now) {
  entry.lookingUp = true;
  entry.lastAttempt = now;
  // The thread copies the epoch, host and resolver, so setResolver or reset during the lookup do
  // not change what this thread does.
  std::thread([this, epoch = epoch_, host, resolver = resolver_] {
    lookupEnded(epoch, host, resolver(host));
  }).detach();
}

void HostCache::lookupEnded(std::uint64_t epoch, const std::string& host,
                            std::optional<std::vector<std::string>> addresses) {
  {
    std::lock_guard lock(mutex_);
    // A result from before a reset changes nothing and notifies no one.
    if (epoch != epoch_) return;
    Entry& entry = entries_[host];
    entry.lookingUp = false;
    ++entry.lookupsEnded;
    // A failed lookup still counts as ended, so waiters stop waiting. It leaves the addresses and
    // the suspect mark as they were.
    if (addresses && !addresses->empty()) {
      entry.addresses = std::move(*addresses);
      entry.resolvedAt = clock_();
      entry.suspect = false;
    }
  }
  ended_.notify_all();
  std::lock_guard lock(subscribersMutex_);
  // Subscribers run under subscribersMutex_, which is why unsubscribe waits for a call in
  // progress.
  for (const auto& [id, changed] : subscribers_) changed();
}

std::uint64_t HostCache::subscribe(std::function<void()> changed) {
  std::lock_guard lock(subscribersMutex_);
  const std::uint64_t id = nextSubscriber_++;
  subscribers_.emplace(id, std::move(changed));
  return id;
}

void HostCache::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(subscribersMutex_);
  subscribers_.erase(id);
}

void HostCache::setResolver(Resolver resolver) {
  std::lock_guard lock(mutex_);
  resolver_ = std::move(resolver);
}

void HostCache::setClock(std::function<Clock::time_point()> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

void HostCache::setTimes(const Times& times) {
  std::lock_guard lock(mutex_);
  times_ = times;
}

void HostCache::reset() {
  {
    std::lock_guard lock(mutex_);
    ++epoch_;
    entries_.clear();
    resolver_ = &HostCache::systemResolve;
    clock_ = &Clock::now;
    times_ = Times{};
  }
  // Waiters wake and check again. With the entries cleared, their counts are back to zero, so they
  // wait on until their deadline or a later lookup.
  ended_.notify_all();
}

}  // namespace brindlow
