/*
 * Turns system-clock instants into Beijing wall-clock readings by adding a fixed eight hours,
 * parses a record's date and time fields strictly, and judges a quote live only when its stamp and
 * the given instant are both on the same Beijing day and both inside a trading session. marketNow
 * reads the instant through a replaceable function kept in a function-local static, so tests can
 * pin time for every caller at once.
 */
#include "quotes/market_clock.h"

#include <utility>

namespace brindlow {

namespace {

constexpr int kSecondsPerDay = 24 * 3600;
constexpr int kBeijingOffsetSeconds = 8 * 3600;

// Seconds since midnight, e.g. at(9, 30) = (9 * 60 + 30) * 60 = 34200.
constexpr int at(int hours, int minutes) { return (hours * 60 + minutes) * 60; }

// Holds an empty function until setMarketClock stores one.
MarketClock& clockSeam() {
  static MarketClock clock;
  return clock;
}

// Exactly `width` ASCII digits from `pos`.
std::optional<int> digits(const Text& text, std::size_t pos, std::size_t width) {
  // There is no bounds check here: callers must first check that pos + width lies within the text,
  // as quoteTime does with its size tests.
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

BeijingTime beijingTime(MarketInstant at) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count() +
                       kBeijingOffsetSeconds;
  // Floor division, so that instants before 1970 land on the right day.
  std::int64_t days = seconds / kSecondsPerDay;
  // C++ division truncates toward zero, so a negative remainder is moved up a day, e.g. seconds =
  // -3600 gives days 0 and rest -3600, corrected to days -1 and rest 82800 (23:00).
  std::int64_t rest = seconds % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  return {civilFromDays(days), static_cast<int>(rest)};
}

bool withinTradingSession(int secondsOfDay) {
  const int s = secondsOfDay;
  // Both ends are inclusive, so with the 120-second grace 11:32:00 (41520) still counts and
  // 11:32:01 does not.
  return (s >= at(9, 30) && s <= at(11, 30) + kSessionGraceSeconds) ||
         (s >= at(13, 0) && s <= at(15, 0) + kSessionGraceSeconds);
}

std::optional<BeijingTime> quoteTime(const QuoteRecord& record) {
  const Text& date = record[30];
  const Text& time = record[31];
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  const auto year = digits(date, 0, 4);
  const auto month = digits(date, 5, 2);
  const auto day = digits(date, 8, 2);
  const auto hours = digits(time, 0, 2);
  const auto minutes = digits(time, 3, 2);
  const auto seconds = digits(time, 6, 2);
  if (!year || !month || !day || !hours || !minutes || !seconds) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  if (*hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
  return BeijingTime{{*year, *month, *day}, (*hours * 60 + *minutes) * 60 + *seconds};
}

bool quoteIsLive(const QuoteRecord& record, MarketInstant now) {
  const std::optional<BeijingTime> stamp = quoteTime(record);
  if (!stamp) return false;
  const BeijingTime today = beijingTime(now);
  return stamp->date.year == today.date.year && stamp->date.month == today.date.month &&
         stamp->date.day == today.date.day && withinTradingSession(stamp->secondsOfDay) &&
         withinTradingSession(today.secondsOfDay);
}

MarketInstant marketNow() {
  // An empty std::function tests false, so the system clock is used.
  if (clockSeam()) return clockSeam()();
  return std::chrono::system_clock::now();
}

void setMarketClock(MarketClock clock) { clockSeam() = std::move(clock); }

}  // namespace brindlow
