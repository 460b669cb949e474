#include "quotes/second_source.h"

#include <array>
#include <cstddef>
#include <utility>

#include "quotes/decimal_text.h"
#include "quotes/quote_assignment.h"
#include "quotes/url.h"

namespace brindlow {

namespace {

constexpr const char* kUnknownCodeName = "pv_none_match";
constexpr std::size_t kFieldsRead = 38;  // up to index 37, the turnover

std::size_t characterWidth(char c) { return static_cast<unsigned char>(c) < 0x80 ? 1 : 2; }

// Every piece between tildes is a field, a last empty one too; a tilde that
// is the trail byte of a GBK character does not split.
TextArray splitFields(const Text& value) {
  TextArray fields(1);
  for (std::size_t p = 0; p < value.size();) {
    const std::size_t width = characterWidth(value[p]);
    if (value[p] == '~') {
      fields.emplace_back();
    } else {
      fields.back().append(value, p, width);
    }
    p += width;
  }
  return fields;
}

bool allDigits(const Text& t) {
  for (const char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Field 30 "YYYYMMDDhhmmss" as the first source's date and time.
std::optional<std::pair<Text, Text>> dateAndTime(const Text& stamp) {
  if (stamp.empty()) return std::pair<Text, Text>{};
  if (stamp.size() != 14 || !allDigits(stamp)) return std::nullopt;
  return std::pair<Text, Text>{
      stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2),
      stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2)};
}

SecondSourceAnswer outcome(SecondSourceOutcome kind) { return SecondSourceAnswer{kind, {}}; }

bool isZero(const Text& number) { return scaleDecimalText(number, 0) == Text("0"); }

// Shanghai's indices (sh000001, sh000300 ...): both sources count their
// volume in lots, where every other record of the first source counts shares.
bool isShanghaiIndex(const Text& name) { return name.rfind("sh000", 0) == 0; }

// The exact turnover in yuan: the last part of field 35
// "price/volume in lots/turnover in yuan"; field 37, in 10,000 yuan rounded
// to whole units, only when 35 lacks it.
std::optional<Text> turnoverInYuan(const Text& field35, const Text& field37) {
  const std::size_t first = field35.find('/');
  const std::size_t last = field35.rfind('/');
  if (first != Text::npos && last != first) {
    const Text yuan = field35.substr(last + 1);
    if (!yuan.empty()) {
      if (auto exact = scaleDecimalText(yuan, 0)) return exact;
    }
  }
  return scaleDecimalText(field37, 4);
}

// The first source's status (field 32) for the second source's field 40.
Text statusOf(const Text& status) {
  if (status == "S") return "03";  // suspended
  if (status == "D") return "-3";  // delisted
  return "00";
}

}  // namespace

Text secondSourcePath(const Text& prefix, const Text& code) {
  return "/q=" + encodeForRequestTarget(prefix + code);
}

Text secondSourceUrl(const ServiceUrl& service, const Text& prefix, const Text& code) {
  return serviceOrigin(service) + secondSourcePath(prefix, code);
}

std::optional<Text> secondSourceQuoteUrl(const Text& prefix, const Text& code) {
  const std::optional<ServiceUrl> service = serviceEndpoints().fallbackQuote;
  if (!service) return std::nullopt;
  return secondSourceUrl(*service, prefix, code);
}

SecondSourceAnswer parseSecondSourceRecord(const Bytes& answer) {
  const auto assignment = findQuoteAssignment(bytesToText(answer), "v_", true);
  if (!assignment) return outcome(SecondSourceOutcome::SourceFailure);
  if (assignment->name == kUnknownCodeName) return outcome(SecondSourceOutcome::UnknownCode);

  const TextArray f = splitFields(assignment->value);
  if (f.size() < kFieldsRead) return outcome(SecondSourceOutcome::Rejected);

  SecondSourceAnswer result{SecondSourceOutcome::Record, {}};
  QuoteRecord& r = result.record;
  const bool shanghaiIndex = isShanghaiIndex(assignment->name);
  const int lotPower = shanghaiIndex ? 0 : 2;  // lots to shares: 10^lotPower
  // The first source writes prices with three decimals, Shanghai's indices
  // with four; this one with two (three for funds).
  const int places = shanghaiIndex ? 4 : 3;
  auto price = [places](const Text& text) { return withDecimalPlaces(text, places); };
  bool scaled = true;
  auto lotsToShares = [&](const Text& lots) {
    auto shares = scaleDecimalText(lots, lotPower);
    scaled = scaled && shares.has_value();
    return shares.value_or(Text());
  };

  // A share that has not traded today (suspended, or before the open) has
  // the last price here but zero at the first source, which the panel and a
  // pass read as it is: write it as the first source does.
  const Text status = f.size() > 40 ? f[40] : Text();
  const bool tradedToday = !isZero(f[5]) && !(status == "S" && isZero(f[6]));
  const Text zero = price("0.00");

  r[0] = f[1];
  r[1] = price(f[5]);
  r[2] = price(f[4]);
  r[3] = tradedToday ? price(f[3]) : zero;
  r[4] = tradedToday ? price(f[33]) : zero;
  r[5] = tradedToday ? price(f[34]) : zero;
  r[6] = price(f[9]);
  r[7] = price(f[19]);
  r[8] = lotsToShares(f[6]);
  const auto turnover = turnoverInYuan(f[35], f[37]);
  scaled = scaled && turnover.has_value();
  r[9] = turnover.value_or(Text());
  // Five bids from 9, five asks from 19, each a (price, lots) pair; the first
  // source writes (shares, price).
  for (std::size_t level = 0; level < 5; ++level) {
    for (const std::size_t side : {std::size_t{0}, std::size_t{10}}) {
      const std::size_t from = 9 + side + 2 * level;
      const std::size_t to = 10 + side + 2 * level;
      r[to] = lotsToShares(f[from + 1]);
      r[to + 1] = price(f[from]);
    }
  }
  const auto stamp = dateAndTime(f[30]);
  if (!scaled || !stamp) return outcome(SecondSourceOutcome::Rejected);
  r[30] = stamp->first;
  r[31] = stamp->second;
  r[32] = statusOf(status);
  return result;
}

SecondSourceAnswer readSecondSourceAnswer(long status, const Bytes& body) {
  if (status != 200) return outcome(SecondSourceOutcome::SourceFailure);
  return parseSecondSourceRecord(body);
}

}  // namespace brindlow
