#pragma once
// The market's own clock: whether a quote's figures were made while the
// Shanghai and Shenzhen markets trade. Both exchanges keep Beijing time
// (UTC+8, no daylight saving), whatever the zone of the machine; weekends and
// holidays need no calendar, since a quote's date is then not today's.

#include <chrono>
#include <functional>
#include <optional>

#include "quotes/quote_record.h"
#include "shell/values/datetime.h"

namespace brindlow {

using MarketInstant = std::chrono::system_clock::time_point;

// A wall-clock reading in Beijing.
struct BeijingTime {
  CivilDate date;
  int secondsOfDay = 0;  // 0 .. 86399
};

// The last figures of a session come a little after its end.
inline constexpr int kSessionGraceSeconds = 120;

BeijingTime beijingTime(MarketInstant at);

// 09:30-11:30 or 13:00-15:00, each end with the grace added.
bool withinTradingSession(int secondsOfDay);

// The time of a record's figures: field 30 "YYYY-MM-DD" and field 31
// "hh:mm:ss" (the second source's stamp arrives converted into these), or
// none when either is not exactly of that form.
std::optional<BeijingTime> quoteTime(const QuoteRecord& record);

// A quote is live when it is of today in Beijing, its time lies within a
// session, and so does the time now: a service that leaves the stamp of a
// session's last figures standing through lunch or the evening does not make
// the market look open.
bool quoteIsLive(const QuoteRecord& record, MarketInstant now);

// Now, read through the market clock's seam.
MarketInstant marketNow();

// The seam: tests pin the instant; an empty function restores the system clock.
using MarketClock = std::function<MarketInstant()>;
void setMarketClock(MarketClock clock);

}  // namespace brindlow
