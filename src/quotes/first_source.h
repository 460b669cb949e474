#pragma once
// When to ask the second source: the first source (hq.sinajs.cn) often fails
// for users (403 "Kinsoku jikou desu!", bans, plain HTTP blocked). Such a
// failure must be told apart from its answer for a code it does not know,
// which is an empty record and no reason to ask anyone else.

#include "shell/values/text.h"

namespace brindlow {

// The body holds at least one complete record `hq_str_NAME="...";` (see
// findQuoteAssignment), the empty record of an unknown code included.
bool holdsFirstSourceRecord(const Bytes& body);

// A source failure: no answer at all (status 0: the connection failed), a
// status other than 200, or a body that holds no complete record (a 403
// page, "Kinsoku jikou desu!", "FAILED", an HTML page, empty bytes, a body
// cut short before its closing mark). A record the parser rejects (an unknown
// code's empty record, a wrong field count) is an answer, not a failure.
bool isFirstSourceFailure(long status, const Bytes& body);

}  // namespace brindlow
