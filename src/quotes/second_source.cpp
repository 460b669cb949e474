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
  bool scaled = true;
  auto lotsToShares = [&](const Text& lots) {
    auto shares = scaleDecimalText(lots, 2);
    scaled = scaled && shares.has_value();
    return shares.value_or(Text());
  };

  r[0] = f[1];
  r[1] = f[5];
  r[2] = f[4];
  r[3] = f[3];
  r[4] = f[33];
  r[5] = f[34];
  r[6] = f[9];
  r[7] = f[19];
  r[8] = lotsToShares(f[6]);
  const auto turnover = scaleDecimalText(f[37], 4);
  scaled = scaled && turnover.has_value();
  r[9] = turnover.value_or(Text());
  // Five bids from 9, five asks from 19, each a (price, lots) pair; the first
  // source writes (shares, price).
  for (std::size_t level = 0; level < 5; ++level) {
    for (const std::size_t side : {std::size_t{0}, std::size_t{10}}) {
      const std::size_t from = 9 + side + 2 * level;
      const std::size_t to = 10 + side + 2 * level;
      r[to] = lotsToShares(f[from + 1]);
      r[to + 1] = f[from];
    }
  }
  const auto stamp = dateAndTime(f[30]);
  if (!scaled || !stamp) return outcome(SecondSourceOutcome::Rejected);
  r[30] = stamp->first;
  r[31] = stamp->second;
  r[32] = "00";
  return result;
}

SecondSourceAnswer readSecondSourceAnswer(long status, const Bytes& body) {
  if (status != 200) return outcome(SecondSourceOutcome::SourceFailure);
  return parseSecondSourceRecord(body);
}

}  // namespace brindlow
