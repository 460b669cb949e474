#include "quotes/first_source.h"

#include "quotes/quote_assignment.h"

namespace brindlow {

bool holdsFirstSourceRecord(const Bytes& body) {
  // What parseQuoteRecord sees: the bytes up to the first zero byte.
  return findQuoteAssignment(bytesToText(body), "hq_str_", false).has_value();
}

bool isFirstSourceFailure(long status, const Bytes& body) {
  return status != 200 || !holdsFirstSourceRecord(body);
}

}  // namespace brindlow
