#pragma once
// The second quote source, asked when the first fails: Tencent's public
// quote service, GET "/q=" + prefix + code on qt.gtimg.cn over HTTPS, with the
// first source's user agent and the referrer below. Its answer is GBK text,
//
//   v_sh600000="1~浦发银行~600000~7.21~7.20~7.20~1234567~...";
//
// about 88 fields separated by "~", and `v_pv_none_match="1";` for a code it
// does not know. parseSecondSourceRecord turns the record into the first
// source's 33 fields, so that everything after parseQuoteRecord stays as it is.
//
// The field meanings were checked against programs that read this service,
// and against pairs of real answers of both services for the same share at
// the same moment (tests/data/quotes/pairs): easyquotation
// (shidenggui/easyquotation, easyquotation/tencent.py: 35 as
// "price/volume in lots/turnover", 36 lots, 37 turnover in 10,000 yuan;
// easyquotation/sina.py for the first source's order: name, open, close,
// price, high, low, bid, ask, volume, turnover) and go-stock
// (ArvinLovegood/go-stock and its forks, e.g. Aspirin86942/go-stock and
// yxforever666gh/go-stock, backend/data/stock_data_api.go: request form,
// referrer, fields 9-28 as (price, lots) pairs, 30 as YYYYMMDDhhmmss, 33/34
// as high/low).
//
// Record field <- second source's field:
//   0 <- 1 name,  1 <- 5 open,  2 <- 4 previous close,  3 <- 3 price,
//   4 <- 33 high,  5 <- 34 low,  6 <- 9 best bid,  7 <- 19 best ask,
//   8 <- 6 volume in lots x 100 (as it is for a Shanghai index, which the
//        first source counts in lots too),
//   9 <- the turnover in yuan of 35 "price/lots/yuan" (37 is rounded to whole
//        10,000 yuan: 37 x 10,000 only when 35 has none),
//   10-19 <- bids 9-18: 10+2k <- (10+2k) x 100 shares, 11+2k <- 9+2k price,
//   20-29 <- asks 19-28: 20+2k <- (20+2k) x 100 shares, 21+2k <- 19+2k price,
//   30, 31 <- 30 YYYYMMDDhhmmss as YYYY-MM-DD and hh:mm:ss,
//   32 <- 40 status: "S" (suspended) "03", "D" (delisted) "-3", else "00".
// Prices get the first source's decimals (three, four for a Shanghai index:
// "32.40" -> "32.400"). A share with no trade today (open 0, or suspended
// with no volume) has the last price in 3 and zeros in 33/34; the first
// source writes zero price, high and low, and so does the record.

#include <cstdint>
#include <optional>

#include "quotes/quote_record.h"
#include "quotes/service_endpoints.h"
#include "shell/values/text.h"

namespace brindlow {

inline constexpr const char* kSecondSourceHost = "qt.gtimg.cn";
inline constexpr std::uint16_t kSecondSourcePort = 443;
// The service's own site, as its pages send it.
inline constexpr const char* kSecondSourceReferer = "https://gu.qq.com/";

// "/q=" + prefix + code, the code as typed (no trimming; encoded as the
// first source's, see fetchQuoteText).
Text secondSourcePath(const Text& prefix, const Text& code);
// The service's origin and the path: "https://qt.gtimg.cn/q=sh600000".
Text secondSourceUrl(const ServiceUrl& service, const Text& prefix, const Text& code);
// The URL on the process's second source (serviceEndpoints().fallbackQuote),
// or none when there is no second source.
std::optional<Text> secondSourceQuoteUrl(const Text& prefix, const Text& code);

enum class SecondSourceOutcome {
  Record,         // a record, converted
  UnknownCode,    // `v_pv_none_match="1";`: the service does not know the code
  Rejected,       // a record that cannot be converted: fewer than 38 fields, a
                  // volume or turnover that is not a plain decimal, or a time
                  // stamp that is neither empty nor 14 digits
  SourceFailure,  // no answer, a status other than 200, or no complete `v_` record
};

struct SecondSourceAnswer {
  SecondSourceOutcome outcome = SecondSourceOutcome::SourceFailure;
  QuoteRecord record{};  // the converted record when the outcome is Record

  bool operator==(const SecondSourceAnswer&) const = default;
};

// The first complete `v_NAME="...";` of the answer (see findQuoteAssignment),
// split on "~" (every piece a field, empty ones too) and mapped as above.
// The name is copied byte for byte, prices get the first source's decimals;
// volumes and turnover are scaled exactly in decimal text
// (scaleDecimalText), an empty one stays empty. An empty time stamp gives an
// empty date and time.
SecondSourceAnswer parseSecondSourceRecord(const Bytes& answer);

// The same for a whole answer: status 0 (no connection) or any status other
// than 200 is a source failure whatever the body says.
SecondSourceAnswer readSecondSourceAnswer(long status, const Bytes& body);

}  // namespace brindlow
