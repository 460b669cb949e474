/*
 * Tests the date functions built on OLE Automation day numbers, where day 0 is 30 December 1899
 * and the fraction is the time of day. Values are built with makeDateTime, converted to and from
 * Unix day counts with daysFromCivil and civilFromDays, and formatted with timeToText. The clock
 * is read through currentTime, which setClock can pin to a fixed function.
 */
#include "shell/values/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

#include "shell/values/codepage.h"

namespace brindlow {
namespace {

// One second expressed as a fraction of a day, the unit of DateTime::days.
constexpr double kSecond = 1.0 / 86400;

TEST(TimeToText, Table) {
  struct Case {
    int hour;
    int minute;
    int second;
    const char* expected;
  };
  // Trailing zero fields are dropped: first the seconds, then the minutes, then the whole time of
  // day. A zero in front of a non-zero field stays, as 0时0分7秒 shows.
  const Case cases[] = {
      {9, 5, 3, "2017年5月13日9时5分3秒"},       {9, 5, 0, "2017年5月13日9时5分"},
      {14, 0, 0, "2017年5月13日14时"},           {0, 0, 0, "2017年5月13日"},
      {0, 0, 7, "2017年5月13日0时0分7秒"},       {0, 30, 0, "2017年5月13日0时30分"},
      {23, 59, 59, "2017年5月13日23时59分59秒"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(timeToText(makeDateTime(2017, 5, 13, c.hour, c.minute, c.second)), gbk(c.expected));
  }
}

TEST(MakeDateTime, GivesOleAutomationDates) {
  struct Case {
    int year, month, day, hour;
    double expected;
  };
  // 1900-3-1 is 61 because there is no 29 February 1900. Out-of-range months and days roll
  // forward, so month 13 of 2017 and 32 December 2017 both give 43101, which is 1 January 2018.
  // Before day 0 the integer part names the day: 1899-12-29 at 6 h is -1.25, not -0.75.
  const Case cases[] = {
      {1899, 12, 30, 0, 0},    {1899, 12, 31, 0, 1},       {1900, 1, 1, 0, 2},
      {1900, 3, 1, 0, 61},     {2017, 5, 13, 0, 42868},    {2017, 5, 13, 12, 42868.5},
      {100, 1, 1, 0, -657434}, {9999, 12, 31, 0, 2958465}, {1899, 12, 29, 6, -1.25},
      {1899, 12, 30, 6, 0.25}, {2017, 13, 1, 0, 43101},    {2017, 12, 32, 0, 43101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_DOUBLE_EQ(makeDateTime(c.year, c.month, c.day, c.hour).days, c.expected);
  }
  // Seconds carry into the next day.
  EXPECT_DOUBLE_EQ(makeDateTime(2017, 5, 13, 24, 0, 0).days, 42869);
}

TEST(CivilDays, CountFromTheUnixEpochBothWays) {
  struct Case {
    std::int64_t year;
    int month, day;
    std::int64_t days;
  };
  // Each count here is the OLE number minus kOleDaysBeforeUnixEpoch: 2017-5-13 is 42868 as an OLE
  // date and 17299 here, a gap of 25569.
  const Case cases[] = {
      {1970, 1, 1, 0},
      {1969, 12, 31, -1},
      {2000, 2, 29, 11016},
      {2000, 3, 1, 11017},
      {1900, 3, 1, -25508},
      {2017, 5, 13, 17299},
      {1899, 12, 30, -kOleDaysBeforeUnixEpoch},
      {100, 1, 1, -657434 - 25569},
      {9999, 12, 31, 2958465 - 25569},
      {-1, 12, 31, -719529},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), c.days);
    const CivilDate date = civilFromDays(c.days);
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
  }
  // Every day of four centuries round-trips, one day after another.
  CivilDate previous = civilFromDays(-146097 * 2 - 1);
  for (std::int64_t days = -146097 * 2; days < 146097 * 2; ++days) {
    const CivilDate date = civilFromDays(days);
    ASSERT_EQ(daysFromCivil(date.year, date.month, date.day), days);
    // A day passes only if it follows the previous day within the same month, or is the first of
    // the next month or year.
    const bool nextDay = date.day == previous.day + 1 && date.month == previous.month;
    const bool nextMonth =
        date.day == 1 &&
        (date.month == previous.month + 1 ||
         (date.month == 1 && previous.month == 12 && date.year == previous.year + 1));
    ASSERT_TRUE(nextDay || nextMonth) << days;
    previous = date;
  }
}

TEST(TimeToText, RawOleValues) {
  struct Case {
    double days;
    const char* expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Values below 1 January 100 or beyond 31 December 9999 are clamped to those dates and shown
  // without a time of day, infinities included. NaN is shown as day 0.
  const Case cases[] = {
      {0, "1899年12月30日"},
      {2.5, "1900年1月1日12时"},
      {60, "1900年2月28日"},  // no 29 February 1900 in the Gregorian calendar
      {61, "1900年3月1日"},
      {36585, "2000年2月29日"},
      // Below zero the fraction is the time of the day named by the integer part.
      {-1.25, "1899年12月29日6时"},
      {-0.5, "1899年12月30日12时"},
      {-1, "1899年12月29日"},
      {-693593, "100年1月1日"},  // 1 January 1, clamped
      {-657434, "100年1月1日"},
      {-657434.5, "100年1月1日12时"},
      {-657435, "100年1月1日"},
      {-1e300, "100年1月1日"},
      {-inf, "100年1月1日"},
      {2958465, "9999年12月31日"},
      {2958465.5, "9999年12月31日12时"},
      {2958466, "9999年12月31日"},
      {2958465 + 86399.9 * kSecond, "9999年12月31日"},  // rounds into 10000
      {1e300, "9999年12月31日"},
      {inf, "9999年12月31日"},
      {nan, "1899年12月30日"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(timeToText(DateTime{c.days}), gbk(c.expected));
  }
}

TEST(TimeToText, RoundsToTheNearestSecond) {
  const double base = makeDateTime(2017, 5, 13, 9, 5, 3).days;
  EXPECT_EQ(timeToText(DateTime{base + 0.4 * kSecond}), gbk("2017年5月13日9时5分3秒"));
  EXPECT_EQ(timeToText(DateTime{base + 0.6 * kSecond}), gbk("2017年5月13日9时5分4秒"));
  EXPECT_EQ(timeToText(DateTime{base - 0.6 * kSecond}), gbk("2017年5月13日9时5分2秒"));
  const double lastSecond = makeDateTime(2017, 12, 31, 23, 59, 59).days;
  // Rounding up carries across the end of a year, and in the next case across day 0 of the OLE
  // scale.
  EXPECT_EQ(timeToText(DateTime{lastSecond + 0.6 * kSecond}), gbk("2018年1月1日"));
  const double beforeEpoch = makeDateTime(1899, 12, 29, 23, 59, 59).days;
  EXPECT_EQ(timeToText(DateTime{beforeEpoch - 0.6 * kSecond}), gbk("1899年12月30日"));
}

class ClockTest : public ::testing::Test {
 protected:
  // Puts the system clock back, so a pinned clock does not leak into later tests.
  void TearDown() override { setClock({}); }
};

TEST_F(ClockTest, PinnedClockIsUsed) {
  setClock([] { return makeDateTime(2017, 5, 13, 9, 5, 3); });
  EXPECT_EQ(currentTime().days, makeDateTime(2017, 5, 13, 9, 5, 3).days);
  EXPECT_EQ(timeToText(currentTime()), gbk("2017年5月13日9时5分3秒"));
  setClock([] { return makeDateTime(2020, 1, 2); });
  EXPECT_EQ(timeToText(currentTime()), gbk("2020年1月2日"));
}

TEST_F(ClockTest, SystemClockGivesLocalWholeSeconds) {
  // The clock is pinned and then cleared, so the test checks that an empty function brings back
  // the system clock.
  setClock([] { return DateTime{1}; });
  setClock({});
  const std::time_t before = std::time(nullptr);
  const DateTime now = currentTime();
  std::tm local{};
#ifdef _WIN32
  ASSERT_EQ(localtime_s(&local, &before), 0);
#else
  ASSERT_NE(localtime_r(&before, &local), nullptr);
#endif
  const DateTime expected = makeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                         local.tm_hour, local.tm_min, local.tm_sec);
  // Two seconds of tolerance covers the clock ticking between time() and currentTime().
  EXPECT_NEAR(now.days, expected.days, 2 * kSecond);
  const double seconds = now.days * 86400;
  // days times 86400 lying within a millisecond of a whole number shows that currentTime carries
  // no fraction of a second.
  EXPECT_NEAR(seconds, std::round(seconds), 1e-3);
}

}  // namespace
}  // namespace brindlow
