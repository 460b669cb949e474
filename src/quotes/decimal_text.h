#pragma once
// Exact scaling of plain decimal texts by powers of ten. The second quote
// source counts volumes in lots of 100 shares and turnover in 10,000 yuan;
// the record the program reads counts shares and yuan. Going through a double
// would lose digits or print an exponent, so the decimal point is moved in
// the text instead.

#include <optional>

#include "shell/values/text.h"

namespace brindlow {

// `number` times 10^`power` (power >= 0), as a plain decimal text: no
// exponent, no leading zeros ("0" for zero, "0.5" below one), no trailing
// fractional zeros and no point without digits after it; "-0" becomes "0".
// A plain decimal is an optional "-", digits, and an optional "." with
// digits, with at least one digit in all ("5." and ".5" count). The empty
// text stays empty (an empty field of the service). Anything else (a "+",
// spaces, an exponent, a second point, other characters) gives none.
//
//   "12.5" x 100 -> "1250"   "1.50" x 100 -> "150"   "-3" x 100 -> "-300"
//   "37456.7890" x 10000 -> "374567890"   "0.001" x 100 -> "0.1"
std::optional<Text> scaleDecimalText(const Text& number, int power);

// `number` written with at least `places` digits after the point, as the
// first quote source writes its prices ("32.4", 3 -> "32.400"; "9" -> "9.000"):
// zeros are appended, nothing is rounded or taken away ("4.4175" stays). A
// text that is not a plain decimal (see above), the empty one included, is
// returned unchanged.
Text withDecimalPlaces(const Text& number, int places);

}  // namespace brindlow
