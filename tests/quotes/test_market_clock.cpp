// The market's own clock: a quote is live on today's date in Beijing, within
// a session and its grace, whatever the machine's time zone.
#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "quotes/market_clock.h"
#include "quotes/quote_record.h"
#include "quotes/second_source.h"
#include "shell/values/codepage.h"
#include "support_environment.h"
#include "test_data.h"

namespace brindlow {
namespace {

using namespace std::chrono;

// The instant of a Beijing wall-clock reading.
MarketInstant beijing(int year, int month, int day, int hours, int minutes, int seconds = 0) {
  // daysFromCivil gives the days since 1970-01-01; taking 8 hours off turns Beijing wall time into
  // UTC. For example, beijing(2026, 12, 11, 9, 30) is (9 − 8) × 60 + 30 = 90 minutes into 11
  // December in UTC, which is 01:30.
  const std::int64_t days = daysFromCivil(year, month, day);
  return MarketInstant(duration_cast<system_clock::duration>(
      std::chrono::seconds(days * 86400 + ((hours - 8) * 60 + minutes) * 60 + seconds)));
}

// Only field 0, field 3, the date in field 30 and the time in field 31 are set; the tests vary
// just the two stamp fields.
QuoteRecord stamped(const Text& date, const Text& time) {
  QuoteRecord record{};
  record[0] = gbk("农业银行");
  record[3] = "3.64";
  record[30] = date;
  record[31] = time;
  return record;
}

// 16:30 UTC on 11 December plus 8 hours is 00:30 on 12 December, so secondsOfDay is 1800. Nine
// hours before the epoch is 15:00 UTC on 31 December 1969, which is 23:00 in Beijing, so instants
// before 1970 come out right too.
TEST(MarketClock, BeijingIsEightHoursAheadOfUtc) {
  const BeijingTime t = beijingTime(
      MarketInstant(seconds(daysFromCivil(2026, 12, 11) * 86400 + 16 * 3600 + 30 * 60)));
  EXPECT_EQ(t.date.year, 2026);
  EXPECT_EQ(t.date.month, 12);
  EXPECT_EQ(t.date.day, 12);  // 16:30 UTC is half past midnight the next day
  EXPECT_EQ(t.secondsOfDay, 30 * 60);
  const BeijingTime before1970 = beijingTime(MarketInstant(seconds(-9 * 3600)));
  EXPECT_EQ(before1970.date.day, 31);
  EXPECT_EQ(before1970.secondsOfDay, 23 * 3600);
}

struct LiveCase {
  const char* what;
  const char* date;
  const char* time;
  MarketInstant now;
  bool live;
};

// The cases walk both edges of each session. Stamps before 09:30 are not live. Stamps up to two
// minutes past 11:30 and past 15:00 are live. A stamp that is still standing once now has gone
// past the grace is not. Any date other than Beijing's today fails. Malformed stamps are not live:
// empty, slashed, without seconds, with hour 25, or with a sign.
TEST(MarketClock, QuotesOfTodayWithinASessionAreLive) {
  const MarketInstant morning = beijing(2026, 12, 11, 10, 30);
  const LiveCase cases[] = {
      {"morning session", "2026-12-11", "10:29:57", morning, true},
      {"the open", "2026-12-11", "09:30:00", beijing(2026, 12, 11, 9, 30), true},
      {"opening auction", "2026-12-11", "09:25:00", beijing(2026, 12, 11, 9, 26), false},
      {"before the open", "2026-12-11", "09:29:59", beijing(2026, 12, 11, 9, 31), false},
      {"morning's last figures", "2026-12-11", "11:30:00", beijing(2026, 12, 11, 11, 31), true},
      {"end of the morning's grace", "2026-12-11", "11:32:00", beijing(2026, 12, 11, 11, 32), true},
      {"lunch", "2026-12-11", "11:32:01", beijing(2026, 12, 11, 11, 33), false},
      {"morning's stamp standing at lunch", "2026-12-11", "11:30:00", beijing(2026, 12, 11, 12, 0),
       false},
      {"afternoon session", "2026-12-11", "13:00:00", beijing(2026, 12, 11, 13, 0, 5), true},
      {"close", "2026-12-11", "15:00:03", beijing(2026, 12, 11, 15, 0, 5), true},
      {"end of the afternoon's grace", "2026-12-11", "15:02:00", beijing(2026, 12, 11, 15, 2),
       true},
      {"after the close", "2026-12-11", "15:02:01", beijing(2026, 12, 11, 15, 3), false},
      {"close's stamp standing in the evening", "2026-12-11", "15:00:03",
       beijing(2026, 12, 11, 20, 0), false},
      {"yesterday's figures", "2026-12-10", "10:29:57", morning, false},
      {"a Friday's figures on Monday", "2026-12-11", "10:30:00", beijing(2026, 12, 14, 10, 30),
       false},
      {"tomorrow's date", "2026-12-12", "10:29:57", morning, false},
      // Just after midnight in Beijing it is still the day before in UTC.
      {"the date is Beijing's", "2026-12-12", "09:31:00", beijing(2026, 12, 12, 9, 31), true},
      {"no stamp", "", "", morning, false},
      {"date in another form", "2026/12/11", "10:29:57", morning, false},
      {"time without seconds", "2026-12-11", "10:29", morning, false},
      {"hour out of range", "2026-12-11", "25:29:57", morning, false},
      {"signs are not digits", "2026-12-11", "+9:30:00", morning, false},
  };
  for (const LiveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // stamped gives only the date and time, so each case's result turns on the stamp and the
    // instant alone.
    EXPECT_EQ(quoteIsLive(stamped(c.date, c.time), c.now), c.live);
  }
}

// The zones are UTC, a western zone, a far-eastern zone and Beijing's own offset. tzset makes the
// C library reread TZ, so any use of local time would change with it. Under each zone, the same
// stamp must be live that day and not the next.
TEST(MarketClock, TheMachinesTimeZoneDoesNotMatter) {
  const char* const zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0",
                               "CST-8"};
  const std::string saved = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  const bool hadZone = std::getenv("TZ") != nullptr;
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    testing::setEnvironmentVariable("TZ", zone);
    ::tzset();
    EXPECT_TRUE(quoteIsLive(stamped("2026-12-11", "14:00:00"), beijing(2026, 12, 11, 14, 0, 3)));
    EXPECT_FALSE(quoteIsLive(stamped("2026-12-11", "14:00:00"), beijing(2026, 12, 12, 14, 0, 3)));
  }
  // TZ is put back as it was, or unset if it was absent, and tzset is called again so later tests
  // see the original zone.
  if (hadZone) {
    testing::setEnvironmentVariable("TZ", saved);
  } else {
    testing::unsetEnvironmentVariable("TZ");
  }
  ::tzset();
}

// The first fixture, stamped at 15:00:03, is live at 15:01 but not at 15:05, past the grace. The
// second source's record goes through the same quoteIsLive, so its parser must give a stamp that
// is read the same way.
TEST(MarketClock, BothSourcesStampTheirRecords) {
  const auto first = parseQuoteRecord(testing::testData("quotes/sh601288.txt"));
  ASSERT_TRUE(first);  // 2026-12-11 15:00:03
  EXPECT_TRUE(quoteIsLive(*first, beijing(2026, 12, 11, 15, 1)));
  EXPECT_FALSE(quoteIsLive(*first, beijing(2026, 12, 11, 15, 5)));

  const SecondSourceAnswer second =
      parseSecondSourceRecord(testing::testData("quotes/second_sh600000.txt"));
  ASSERT_EQ(second.outcome, SecondSourceOutcome::Record);  // 20261211101500
  EXPECT_TRUE(quoteIsLive(second.record, beijing(2026, 12, 11, 10, 15, 2)));
  EXPECT_FALSE(quoteIsLive(second.record, beijing(2026, 12, 12, 10, 15, 2)));
}

// A function given to setMarketClock pins marketNow. An empty one returns it to the system clock,
// which is checked to within 5 seconds.
TEST(MarketClock, TheSeamPinsNowAndLetsGo) {
  const MarketInstant pinned = beijing(2026, 12, 11, 10, 30);
  setMarketClock([pinned] { return pinned; });
  EXPECT_EQ(marketNow(), pinned);
  setMarketClock({});
  EXPECT_LT(abs(duration_cast<std::chrono::seconds>(marketNow() - system_clock::now()).count()), 5);
}

}  // namespace
}  // namespace brindlow
