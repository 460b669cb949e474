#pragma once
// The host cache's resolver and clock in the test's hands: answers, fails or
// hangs as told, and counts the lookups. Put back as it was when it goes.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quotes/host_cache.h"

namespace brindlow::testing {

class ResolverStub {
 public:
  using Clock = HostCache::Clock;

  ResolverStub() {
    // The lookup threads hold the state, so that one still running after the
    // test touches nothing freed.
    HostCache::instance().setResolver([state = state_](const std::string&) {
      std::unique_lock lock(state->mutex);
      ++state->calls;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return !state->hanging; });
      return state->answer;
    });
    HostCache::instance().setClock([state = state_] {
      std::lock_guard lock(state->mutex);
      return state->now;
    });
  }
  ~ResolverStub() {
    HostCache::instance().reset();
    release();
  }
  ResolverStub(const ResolverStub&) = delete;
  ResolverStub& operator=(const ResolverStub&) = delete;

  void answer(std::vector<std::string> addresses) {
    std::lock_guard lock(state_->mutex);
    state_->answer = std::move(addresses);
  }
  void fail() {
    std::lock_guard lock(state_->mutex);
    state_->answer.reset();
  }
  // Lookups block until release(), then give the answer set by then.
  void hang() {
    std::lock_guard lock(state_->mutex);
    state_->hanging = true;
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->hanging = false;
    state_->changed.notify_all();
  }
  int calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
  }
  // Waits (a few seconds at most) until `count` lookups have begun.
  bool waitForCalls(int count) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(5),
                                    [&] { return state_->calls >= count; });
  }
  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(state_->mutex);
    state_->now += by;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::vector<std::string>> answer;
    bool hanging = false;
    int calls = 0;
    Clock::time_point now{std::chrono::hours(1)};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace brindlow::testing
