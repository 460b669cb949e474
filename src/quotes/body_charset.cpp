/*
 * Decides from the Content-Type header and the body's first bytes whether a quote body must be
 * converted from UTF-8 to GBK. contentTypeCharset extracts the charset parameter, isGbkFamily
 * matches it against the names read unchanged, and quoteBodyAsGbk returns the body untouched or
 * converted.
 */
#include "quotes/body_charset.h"

#include <algorithm>
#include <array>

#include "shell/values/codepage.h"

namespace brindlow {

namespace {

// Lower-cases ASCII letters only, leaving every other byte as it is.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

Text contentTypeCharset(std::string_view contentType) {
  // Parameters follow the media type, each after a ";".
  std::size_t at = contentType.find(';');
  while (at != std::string_view::npos) {
    const std::size_t next = contentType.find(';', at + 1);
    // On the last parameter next is npos, so the length wraps and substr takes the rest of the
    // header: "text/html; charset=\"UTF-8\"" gives charset="UTF-8".
    const std::string_view parameter = trimmed(contentType.substr(at + 1, next - at - 1));
    const std::size_t equals = parameter.find('=');
    Text name(trimmed(parameter.substr(0, equals)));
    std::transform(name.begin(), name.end(), name.begin(), lower);
    // The first charset parameter wins; a parameter without "=" is skipped.
    if (equals != std::string_view::npos && name == "charset") {
      std::string_view value = trimmed(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      Text charset(trimmed(value));
      std::transform(charset.begin(), charset.end(), charset.begin(), lower);
      return charset;
    }
    at = next;
  }
  return {};
}

bool isGbkFamily(std::string_view charset) {
  // The empty entry makes a missing header or charset count as GBK.
  static constexpr std::array<std::string_view, 12> kFamily = {
      "",      "gbk",         "gb2312", "gb_2312-80", "cp936",    "ms936",
      "x-gbk", "windows-936", "euc-cn", "gb18030",    "us-ascii", "ascii"};
  return std::find(kFamily.begin(), kFamily.end(), charset) != kFamily.end();
}

Bytes quoteBodyAsGbk(const Bytes& body, std::string_view contentType) {
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  const bool bom = text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  // A byte-order mark forces conversion even when the header names GBK.
  if (!bom && isGbkFamily(contentTypeCharset(contentType))) return body;
  const Text gbk = utf8ToGbk(bom ? text.substr(kUtf8Bom.size()) : text);
  return Bytes(gbk.begin(), gbk.end());
}

}  // namespace brindlow
