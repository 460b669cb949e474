/*
 * Tests QuoteSourceChooser, which names the quote source to try first. Normally that is the first
 * source; after reportFirstSourceFailure it is the second, for a 60-second spell. Each further
 * failure restarts the spell, and reportFirstSourceSuccess ends it. Time comes from a clock passed
 * in, or from the steady clock by default.
 */
#include <gmock/gmock.h>

#include "quotes/source_chooser.h"

namespace brindlow {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
class SourceChooser : public ::testing::Test {
 protected:
  QuoteSourceChooser::TimePoint now{1000h};
  // The lambda reads `now` on each call, so advancing the member moves the chooser's clock.
  QuoteSourceChooser chooser{[this] { return now; }};
};

TEST_F(SourceChooser, SecondSourceFirstForSixtySecondsAfterAFailure) {
  EXPECT_EQ(chooser.first(), QuoteSource::First);
  chooser.reportFirstSourceFailure();
  EXPECT_EQ(chooser.first(), QuoteSource::Second);
  now += 59s;
  EXPECT_EQ(chooser.first(), QuoteSource::Second);
  now += 999ms;
  EXPECT_EQ(chooser.first(), QuoteSource::Second);
  // The spell ends at exactly 60 s: at 59.999 s the second source was still first.
  now += 1ms;  // 60 s after the failure
  EXPECT_EQ(chooser.first(), QuoteSource::First);
  now += 1h;
  EXPECT_EQ(chooser.first(), QuoteSource::First);
}

TEST_F(SourceChooser, AnotherFailureStartsTheSpellAgain) {
  chooser.reportFirstSourceFailure();
  now += 30s;  // the second failed too, the first was asked and failed again
  // This failure at 30 s restarts the spell from there, so it is still the second source at 89 s
  // and the first again at 90 s.
  chooser.reportFirstSourceFailure();
  now += 59s;
  EXPECT_EQ(chooser.first(), QuoteSource::Second);
  now += 1s;
  EXPECT_EQ(chooser.first(), QuoteSource::First);

  chooser.reportFirstSourceFailure();  // after the spell: a new one
  now += 10s;
  EXPECT_EQ(chooser.first(), QuoteSource::Second);
}

TEST_F(SourceChooser, ASuccessOfTheFirstSourceEndsTheSpell) {
  chooser.reportFirstSourceSuccess();
  EXPECT_EQ(chooser.first(), QuoteSource::First);
  chooser.reportFirstSourceFailure();
  now += 20s;
  // A success 20 s into the spell ends it at once.
  chooser.reportFirstSourceSuccess();
  EXPECT_EQ(chooser.first(), QuoteSource::First);
  now += 20s;
  EXPECT_EQ(chooser.first(), QuoteSource::First);
}

TEST(SourceChooserClock, RunsOnTheSteadyClockByDefault) {
  QuoteSourceChooser chooser;
  EXPECT_EQ(chooser.first(), QuoteSource::First);
  chooser.reportFirstSourceFailure();
  EXPECT_EQ(chooser.first(), QuoteSource::Second);
  // Pins the spell length at compile time.
  static_assert(QuoteSourceChooser::kSecondSourceSpell == std::chrono::seconds(60));
}

}  // namespace
}  // namespace brindlow
