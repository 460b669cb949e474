#pragma once

#include <cstdint>
#include <functional>

#include "shell/values/text.h"

namespace brindlow {

// OLE automation date: days since 30 December 1899 00:00, fraction = time of day.
struct DateTime {
  double days;
};

// The local wall-clock time to the whole second, read through the clock seam.
DateTime currentTime();
// "2017年5月13日9时5分3秒", zero time parts dropped from the end (GBK bytes).
Text timeToText(DateTime d);

// Day 0 of the OLE date, 30 December 1899, is this many days before 1 January 1970.
inline constexpr std::int64_t kOleDaysBeforeUnixEpoch = 25569;

// A proleptic Gregorian date; month 1-12.
struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

// Days since 1 January 1970 of a date, and back. daysFromCivil expects a
// month of 1-12; a day outside the month counts on from its first day.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);
CivilDate civilFromDays(std::int64_t days);

// Builds a date-time from calendar fields (proleptic Gregorian, local time).
DateTime makeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The clock seam: tests pin the time; an empty function restores the system clock.
using Clock = std::function<DateTime()>;
void setClock(Clock clock);

}  // namespace brindlow
