#pragma once
// Sticking to what works: after the first quote source has failed, the
// second is asked first for a while, so that every fetch does not wait on a
// source that has just refused, and then the first is tried again.

#include <chrono>
#include <functional>
#include <optional>

namespace brindlow {

enum class QuoteSource { First, Second };

// Which source to ask first. A failure of the first source puts the second
// in front for kSecondSourceSpell, counted from that failure: 59 s after it
// the second is still first, at 60 s the first is again. Every further
// failure of the first source (asked because the second failed too, say)
// starts the spell again from then; a success of the first ends it at once.
// Only failures of the first source count: the caller asks the first source
// when the second fails, and reports what happened. Meaningful only while
// there is a second source. One thread, no locking (the GUI thread).
class QuoteSourceChooser {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  static constexpr std::chrono::seconds kSecondSourceSpell{60};

  QuoteSourceChooser();  // on the steady clock
  explicit QuoteSourceChooser(Clock now);

  QuoteSource first() const;
  void reportFirstSourceFailure();
  void reportFirstSourceSuccess();

 private:
  Clock now_;
  std::optional<TimePoint> firstFailedAt_;
};

}  // namespace brindlow
