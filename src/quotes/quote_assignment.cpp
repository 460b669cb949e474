#include "quotes/quote_assignment.h"

namespace brindlow {

namespace {

// As everywhere in the program's texts: a byte of 0x80 or more leads a
// two-byte GBK character, so a trail byte is never taken for ASCII.
std::size_t characterWidth(char c) { return static_cast<unsigned char>(c) < 0x80 ? 1 : 2; }

bool isNameByte(char c) {
  return c >= 0x20 && c <= 0x7E && c != '=' && c != '"' && c != ';' && c != ',';
}

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The assignment whose name starts at `at`, if a complete one does.
std::optional<QuoteAssignment> assignmentAt(const Text& text, std::size_t at) {
  std::size_t p = at;
  while (p < text.size() && isNameByte(text[p])) ++p;
  if (p == at || text.compare(p, 2, "=\"") != 0) return std::nullopt;
  QuoteAssignment found{text.substr(at, p - at), {}};
  const std::size_t valueStart = p + 2;
  for (std::size_t q = valueStart; q < text.size(); q += characterWidth(text[q])) {
    const char c = text[q];
    if (c == '\r' || c == '\n') return std::nullopt;
    if (c == '"') {
      if (q + 1 >= text.size() || text[q + 1] != ';') return std::nullopt;
      found.value = text.substr(valueStart, q - valueStart);
      return found;
    }
  }
  return std::nullopt;  // cut short before the closing mark
}

}  // namespace

std::optional<QuoteAssignment> findQuoteAssignment(const Text& text, std::string_view marker,
                                                   bool wordStart) {
  if (marker.empty()) return std::nullopt;
  for (std::size_t p = 0; p < text.size(); p += characterWidth(text[p])) {
    if (text.compare(p, marker.size(), marker) != 0) continue;
    if (wordStart && p > 0 && isWordByte(text[p - 1])) continue;
    if (auto found = assignmentAt(text, p + marker.size())) return found;
  }
  return std::nullopt;
}

}  // namespace brindlow
