#pragma once
// A share's quote, fetched without blocking. The first source (the program's
// quote service) is asked first; on a source failure of it (no connection, a
// status other than 200, or no record in the body) the same quote is asked of
// the second source, when there is one, which is then asked first for the
// next minute. An answer of the first source that holds the record of the
// code, even the empty record of an unknown code, is parsed as it is, with no
// second request.

#include <functional>
#include <optional>
#include <string>

#include "quotes/fetch_engine.h"
#include "quotes/quote_record.h"
#include "quotes/source_chooser.h"

namespace brindlow {

struct QuoteAnswer {
  std::optional<QuoteRecord> record;  // none: the quote is rejected
  std::string why;                    // for the log: what each source answered
};

using QuoteDone = std::function<void(QuoteAnswer)>;

// `done` runs from the event loop once the quote is in or rejected; never
// when the returned fetch was dropped first.
PendingFetch fetchQuote(const Text& prefix, const Text& code, QuoteDone done);

// Which source goes first, remembered for the process. Tests pin its clock;
// resetQuoteSources() forgets every failure and restores the steady clock.
void setQuoteSourceClock(QuoteSourceChooser::Clock clock);
void resetQuoteSources();

}  // namespace brindlow
