// quoteTime and quoteIsLive on any date and time fields: the first line of the
// input is field 30, the rest field 31. A stamp that is read must be exactly
// the form written back from what was read, with every part in its range.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "quotes/market_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  brindlow::QuoteRecord record{};
  record[30] = input.substr(0, newline);
  record[31] = newline == std::string::npos ? std::string() : input.substr(newline + 1);

  const std::optional<brindlow::BeijingTime> stamp = brindlow::quoteTime(record);
  if (stamp) {
    FUZZ_CHECK(stamp->date.month >= 1 && stamp->date.month <= 12);
    FUZZ_CHECK(stamp->date.day >= 1 && stamp->date.day <= 31);
    FUZZ_CHECK(stamp->secondsOfDay >= 0 && stamp->secondsOfDay < 86400);
    char written[32];
    std::snprintf(written, sizeof written, "%04d-%02d-%02d\n%02d:%02d:%02d",
                  static_cast<int>(stamp->date.year), stamp->date.month, stamp->date.day,
                  stamp->secondsOfDay / 3600, stamp->secondsOfDay / 60 % 60,
                  stamp->secondsOfDay % 60);
    FUZZ_CHECK_SHOW(input == written, input);
  }
  // Live only when read, and then of the day it is live on.
  const std::int64_t day = brindlow::daysFromCivil(2025, 12, 11);
  const brindlow::MarketInstant morning{
      std::chrono::duration_cast<brindlow::MarketInstant::duration>(
          std::chrono::seconds(day * 86400 + 2 * 3600))};  // 10:00 in Beijing
  if (brindlow::quoteIsLive(record, morning)) {
    FUZZ_CHECK(stamp.has_value());
    FUZZ_CHECK(stamp->date.year == 2025 && stamp->date.month == 12 && stamp->date.day == 11);
  }
  return 0;
}
