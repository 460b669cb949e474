#pragma once
// The quote services answer with JavaScript assignments of one string each:
// `var hq_str_sh601288="...";` (first source) or `v_sh601288="...";`
// (second source). This finds the first complete one, so that an answer that
// holds a record can be told from an error page, a refusal or a cut-short body.

#include <optional>
#include <string_view>

#include "shell/values/text.h"

namespace brindlow {

struct QuoteAssignment {
  Text name;   // the bytes between the marker and "=", e.g. "sh601288"
  Text value;  // the bytes between the two double quotes, GBK
};

// The first place, at a character start of the GBK text, where `marker` is
// followed by a name, `="`, a value and the closing `";`. The name is one or
// more printable ASCII bytes other than `=`, `"`, `;` and `,` (spaces count:
// a code typed with a trailing space comes back in the name). The value runs
// to the first double quote and holds no line break. With `wordStart` the
// marker must not follow a letter, digit or "_" (so that "v_" is not found
// inside another name). None when there is no such place.
std::optional<QuoteAssignment> findQuoteAssignment(const Text& text, std::string_view marker,
                                                   bool wordStart);

}  // namespace brindlow
