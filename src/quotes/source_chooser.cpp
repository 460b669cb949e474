/*
 * Picks the quote source to ask first from the time of the first source's last reported failure,
 * read from an injectable clock. A failure stamps that time, a success clears it, and first()
 * compares the elapsed time with the spell.
 */
#include "quotes/source_chooser.h"

#include <utility>

namespace brindlow {

QuoteSourceChooser::QuoteSourceChooser()
    : QuoteSourceChooser([] { return std::chrono::steady_clock::now(); }) {}

QuoteSourceChooser::QuoteSourceChooser(Clock now) : now_(std::move(now)) {}

QuoteSource QuoteSourceChooser::first() const {
  // Failed at t: at t+59 s the difference is under the spell and Second is chosen; from t+60 s it
  // is First.
  if (firstFailedAt_ && now_() - *firstFailedAt_ < kSecondSourceSpell) return QuoteSource::Second;
  return QuoteSource::First;
}

void QuoteSourceChooser::reportFirstSourceFailure() { firstFailedAt_ = now_(); }

void QuoteSourceChooser::reportFirstSourceSuccess() { firstFailedAt_.reset(); }

}  // namespace brindlow
