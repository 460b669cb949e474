/*
 * Parses a plain decimal into sign, whole digits and fraction digits, moves the point within the
 * text and strips surplus zeros. withDecimalPlaces uses scaleDecimalText with power 0 only as a
 * validity check before padding.
 */
#include "quotes/decimal_text.h"

namespace brindlow {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Text> scaleDecimalText(const Text& number, int power) {
  // Emptiness is checked before the power, so an empty text stays empty even with a negative
  // power.
  if (number.empty()) return Text();
  if (power < 0) return std::nullopt;

  std::size_t at = 0;
  const bool negative = number[0] == '-';
  if (negative) ++at;
  Text whole;
  Text fraction;
  bool point = false;
  for (; at < number.size(); ++at) {
    const char c = number[at];
    if (c == '.' && !point) {
      point = true;
    } else if (isDigit(c)) {
      (point ? fraction : whole) += c;
    } else {
      return std::nullopt;
    }
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;

  // Move the point `power` places to the right, padding with zeros.
  const std::size_t shift = static_cast<std::size_t>(power);
  // For "12.5" with power 2, fraction "5" is padded to "50", whole becomes "1250" and fraction is
  // left empty.
  if (fraction.size() < shift) fraction.append(shift - fraction.size(), '0');
  whole += fraction.substr(0, shift);
  fraction.erase(0, shift);

  const std::size_t firstSignificant = whole.find_first_not_of('0');
  whole = firstSignificant == Text::npos ? Text("0") : whole.substr(firstSignificant);
  const std::size_t lastSignificant = fraction.find_last_not_of('0');
  fraction = lastSignificant == Text::npos ? Text() : fraction.substr(0, lastSignificant + 1);

  Text result = whole;
  if (!fraction.empty()) result += "." + fraction;
  // The sign returns only for a non-zero result, so "-0.00" gives "0".
  if (negative && result != "0") result.insert(result.begin(), '-');
  return result;
}

Text withDecimalPlaces(const Text& number, int places) {
  if (places <= 0 || !scaleDecimalText(number, 0) || number.empty()) return number;
  const std::size_t point = number.find('.');
  // "5." has no digits after its point, so with 2 places it becomes "5.00".
  const std::size_t have = point == Text::npos ? 0 : number.size() - point - 1;
  const std::size_t want = static_cast<std::size_t>(places);
  if (have >= want) return number;
  return number + (point == Text::npos ? "." : "") + Text(want - have, '0');
}

}  // namespace brindlow
