/*
 * Runs one asynchronous quote request against up to two sources. A shared QuoteFetch starts with
 * the source the process-wide chooser prefers, reports each first-source result back to that
 * chooser, and falls over to the other source on failure, asking each at most once. The caller's
 * callback runs at most once, through finish, which clears it first. The answer callbacks hold
 * only a weak reference, so an answer that arrives after the fetch object is gone does nothing.
 */
#include "quotes/quote_fetch.h"

#include <memory>

#include "quotes/body_charset.h"
#include "quotes/first_source.h"
#include "quotes/http.h"
#include "quotes/second_source.h"
#include "shell/logging.h"

namespace brindlow {

namespace {

struct Sources {
  QuoteSourceChooser chooser;
  // The source last logged as going first, so that a change of order is logged once rather than on
  // every quote.
  QuoteSource lastFirst = QuoteSource::First;
};

Sources& sources() {
  static Sources instance;
  return instance;
}

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

const char* nameOf(QuoteSource source) {
  return source == QuoteSource::First ? "the first source" : "the second source";
}

// One quote: the sources in the chooser's order, each asked at most once.
class QuoteFetch : public PendingFetch::Operation, public std::enable_shared_from_this<QuoteFetch> {
 public:
  QuoteFetch(Text prefix, Text code, QuoteDone done)
      : prefix_(std::move(prefix)), code_(std::move(code)), done_(std::move(done)) {}

  void start() {
    Sources& s = sources();
    const QuoteSource first = s.chooser.first();
    if (first != s.lastFirst) {
      qCInfo(lcQuotes) << "asking" << nameOf(first) << "first again";
      s.lastFirst = first;
    }
    secondUrl_ = secondSourceQuoteUrl(prefix_, code_);
    // When the chooser prefers the second source but no second-source URL is configured, the first
    // source is asked.
    ask(first == QuoteSource::Second && secondUrl_ ? QuoteSource::Second : QuoteSource::First);
  }

  void cancel() override {
    // Clearing the callback makes any late answer return early and makes active() report false.
    done_ = nullptr;
    request_.cancel();
  }
  bool active() const override { return done_ != nullptr; }

 private:
  void ask(QuoteSource source) {
    std::weak_ptr<QuoteFetch> self = weak_from_this();
    auto answered = [self, source](const FetchResult& result) {
      if (auto fetch = self.lock()) fetch->answered(source, result);
    };
    if (source == QuoteSource::First) {
      askedFirst_ = true;
      request_ = fetchAsync(quoteUrl(prefix_, code_), HttpOptions{kQuoteReferer}, answered);
    } else {
      askedSecond_ = true;
      request_ = fetchAsync(*secondUrl_, HttpOptions{kSecondSourceReferer}, answered);
    }
  }

  void answered(QuoteSource source, const FetchResult& result) {
    if (!done_) return;
    Sources& s = sources();
    // Both sources' records are read as GBK, whatever the answer came in.
    const Bytes body = quoteBodyAsGbk(result.body, result.outcome.contentType);
    if (source == QuoteSource::First) {
      firstBody_ = body;
      addReason("first source: ", result.outcome);
      // Any answer that is not a first-source failure counts as success, even the empty record of
      // an unknown code, and is parsed as it came.
      if (!isFirstSourceFailure(result.outcome.status, body)) {
        s.chooser.reportFirstSourceSuccess();
        finish(parseQuoteRecord(body));
        return;
      }
      if (!secondUrl_) {
        finish(parseQuoteRecord(firstBody_));
        return;
      }
      // Read before the failure is reported, so the warning is logged only when this failure moves
      // the chooser from the first source to the second.
      const bool switching = s.chooser.first() == QuoteSource::First;
      s.chooser.reportFirstSourceFailure();
      if (switching) {
        qCWarning(lcQuotes).noquote()
            << "the first source failed (" << text(result.outcome.describe())
            << "): asking the second source first for the next"
            << QuoteSourceChooser::kSecondSourceSpell.count() << "s";
        s.lastFirst = QuoteSource::Second;
      }
      // If the second source was asked already (it went first), control falls through to parsing
      // the first source's answer.
      if (!askedSecond_) return ask(QuoteSource::Second);
    } else {
      const SecondSourceAnswer answer = readSecondSourceAnswer(result.outcome.status, body);
      addReason("second source: ", result.outcome);
      if (answer.outcome == SecondSourceOutcome::Record) {
        finish(answer.record);
        return;
      }
      // The first source is asked after any answer of the second that holds no record, but the
      // warning is logged only for a source failure, not for an unknown code or a rejected record.
      if (!askedFirst_) {
        if (answer.outcome == SecondSourceOutcome::SourceFailure) {
          qCWarning(lcQuotes).noquote()
              << "the second source failed (" << text(result.outcome.describe())
              << "): asking the first source";
        }
        return ask(QuoteSource::First);
      }
    }
    // Neither source gave a record: the first source's answer is parsed as it
    // came, as it would be without a second source.
    finish(parseQuoteRecord(firstBody_));
  }

  // The reason of each source asked, in the order asked, "; " between them.
  void addReason(const char* source, const HttpOutcome& outcome) {
    // E.g. "first source: A; second source: B" when the first was asked before the second.
    if (!why_.empty()) why_ += "; ";
    why_ += source + outcome.describe();
  }

  void finish(std::optional<QuoteRecord> record) {
    // The callback is moved out and cleared before it runs, so it can never run twice and active()
    // is already false while it runs.
    QuoteDone done = std::move(done_);
    done_ = nullptr;
    QuoteAnswer answer{std::move(record), {}};
    // When the first source's stored answer is empty, whyRejected reports "no answer".
    if (!answer.record) answer.why = why_ + " - " + whyRejected(firstBody_);
    done(std::move(answer));
  }

  Text prefix_;
  Text code_;
  QuoteDone done_;
  std::optional<Text> secondUrl_;
  PendingFetch request_;
  Bytes firstBody_;
  std::string why_;
  bool askedFirst_ = false;
  bool askedSecond_ = false;
};

}  // namespace

PendingFetch fetchQuote(const Text& prefix, const Text& code, QuoteDone done) {
  // The fetch is started before it is wrapped, so its first request is already issued when the
  // caller gets the handle.
  auto fetch = std::make_shared<QuoteFetch>(prefix, code, std::move(done));
  fetch->start();
  return PendingFetch(fetch);
}

void setQuoteSourceClock(QuoteSourceChooser::Clock clock) {
  // Replaces the whole shared state, so every remembered failure is dropped and the logged order
  // goes back to the first source.
  sources() = Sources{QuoteSourceChooser(std::move(clock)), QuoteSource::First};
}

void resetQuoteSources() { sources() = Sources{}; }

}  // namespace brindlow
