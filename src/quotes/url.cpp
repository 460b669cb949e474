/*
 * Splits http and https URLs into scheme, credentials, host, port and request target, and resolves
 * redirect targets against them. resolveLocation builds an absolute URL from the base's origin and
 * the reference. It passes that URL back through splitUrl, so every target meets the same host and
 * port checks, and then cleans its path with removeDotSegments. encodeForRequestTarget escapes
 * bytes for a path or query on its own.
 */
#include "quotes/url.h"

#include <string_view>

namespace brindlow {

namespace {

Text lowerAscii(Text t) {
  for (char& c : t) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return t;
}

std::uint16_t defaultPort(const Text& scheme) { return scheme == "https" ? 443 : 80; }

// User and password are included, so a relative Location keeps the base's credentials when it is
// split again; the port is written only when it differs from the scheme's default.
Text originOf(const UrlParts& base) {
  Text origin = base.scheme + "://";
  if (!base.user.empty() || !base.password.empty()) {
    origin += base.user;
    if (!base.password.empty()) origin += ":" + base.password;
    origin += "@";
  }
  origin += base.host;
  if (base.port != defaultPort(base.scheme)) {
    origin += ':';
    origin += std::to_string(base.port);
  }
  return origin;
}

}  // namespace

bool isValidUrlHost(const Text& host) {
  if (host.empty()) return false;
  // Only the characters between the brackets are checked (hex digits, ":" and "."), not the layout
  // of the address; "[]" fails the size test.
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    for (std::size_t i = 1; i + 1 < host.size(); ++i) {
      const char c = host[i];
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') return false;
    }
    return true;
  }
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::uint16_t> parseUrlPort(const Text& digits) {
  // At most five digits keeps value at or below 99999, so it cannot overflow; the range test then
  // refuses "0" and "65536". Leading zeros pass: "08080" is 8080.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<UrlParts> splitUrl(const Text& url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == Text::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = lowerAscii(url.substr(0, schemeEnd));
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;

  const std::size_t authorityStart = schemeEnd + 3;
  std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  if (authorityEnd == Text::npos) authorityEnd = url.size();
  Text authority = url.substr(authorityStart, authorityEnd - authorityStart);

  // The last "@" ends the credentials, so an "@" in a password stays in it; the first ":" of the
  // user info splits user from password.
  const std::size_t at = authority.rfind('@');
  if (at != Text::npos) {
    const Text userInfo = authority.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    parts.user = userInfo.substr(0, colon);
    if (colon != Text::npos) parts.password = userInfo.substr(colon + 1);
    authority.erase(0, at + 1);
  }

  parts.port = defaultPort(parts.scheme);
  const std::size_t colon = authority.rfind(':');
  const std::size_t bracket = authority.rfind(']');
  const bool bracketed = !authority.empty() && authority.front() == '[';
  if (colon != Text::npos && (!bracketed || (bracket != Text::npos && colon > bracket))) {
    const Text digits = authority.substr(colon + 1);
    if (!digits.empty()) {  // "host:" keeps the default port
      auto port = parseUrlPort(digits);
      if (!port) return std::nullopt;
      parts.port = *port;
    }
    authority.erase(colon);
  }
  if (!isValidUrlHost(authority)) return std::nullopt;
  parts.host = authority;

  Text path = url.substr(authorityEnd);
  const std::size_t hash = path.find('#');
  if (hash != Text::npos) path.erase(hash);
  if (path.find_first_of("\r\n") != Text::npos) return std::nullopt;
  // "?x=1" becomes "/?x=1", and an empty path becomes "/".
  if (path.empty() || path.front() != '/') path = Text(1, '/').append(path);
  parts.path = path;
  return parts;
}

Text encodeForRequestTarget(const Text& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unreserved and sub-delimiter characters plus ":@/?", so a path with its query passes
  // unchanged. "%" is not listed, so an existing escape is escaped again: "%20" becomes "%2520",
  // and "a b" becomes "a%20b".
  static constexpr std::string_view kAsIs = "-._~!$&'()*+,;=:@/?";
  Text target;
  target.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const bool alphanumeric =
        (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
    if (alphanumeric || kAsIs.find(c) != std::string_view::npos) {
      target += c;
    } else {
      target += '%';
      target += kHex[b >> 4];
      target += kHex[b & 0xF];
    }
  }
  return target;
}

Text removeDotSegments(const Text& path) {
  // RFC 3986, 5.2.4, on the path alone: the query keeps its bytes.
  const std::size_t queryStart = path.find('?');
  Text input = path.substr(0, queryStart);
  const Text query = queryStart == Text::npos ? Text() : path.substr(queryStart);
  Text output;
  // Removes the last "/segment" from output; with no "/" left, output is cleared.
  auto dropLastSegment = [&output] {
    const std::size_t slash = output.rfind('/');
    output.erase(slash == Text::npos ? 0 : slash);
  };
  // Each pass strips a leading dot segment or moves the first segment to output. "/a/b/../c" moves
  // "/a" and "/b", then turns "/../c" into "/c" while dropping "/b", giving "/a/c".
  while (!input.empty()) {
    if (input.rfind("../", 0) == 0) {
      input.erase(0, 3);
    } else if (input.rfind("./", 0) == 0 || input.rfind("/./", 0) == 0) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.rfind("/../", 0) == 0) {
      input.erase(0, 3);
      dropLastSegment();
    } else if (input == "/..") {
      input = "/";
      dropLastSegment();
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      const std::size_t end = input.find('/', input.front() == '/' ? 1 : 0);
      output += input.substr(0, end);
      input.erase(0, end == Text::npos ? input.size() : end);
    }
  }
  return output + query;
}

std::optional<UrlParts> resolveLocation(const UrlParts& base, const Text& location) {
  // RFC 3986, 5.2.2. The fragment never reaches the request (splitUrl cuts it).
  Text reference = location.substr(0, location.find('#'));
  std::optional<UrlParts> target;
  if (reference.find("://") != Text::npos) {
    target = splitUrl(reference);
  } else if (reference.rfind("//", 0) == 0) {
    target = splitUrl(base.scheme + ":" + reference);
  } else if (reference.empty()) {
    // A reference that was empty, or only a fragment, returns the base unchanged, its query
    // included.
    return base;
  } else {
    // The base's query never carries over: on "/x/y?a", reference "?b" gives "/x/y?b" and
    // reference "c" gives "/x/c".
    const Text basePath = base.path.substr(0, base.path.find('?'));
    Text path;
    if (reference.front() == '/') {
      path = reference;
    } else if (reference.front() == '?') {
      path = basePath + reference;
    } else {
      // Merged with the folder of the base path.
      path = basePath.substr(0, basePath.rfind('/') + 1) + reference;
    }
    target = splitUrl(originOf(base) + path);
  }
  // Every route except the empty reference is cleaned here: "../c" from "/x/y" merges to "/x/../c"
  // and ends as "/c".
  if (target) target->path = removeDotSegments(target->path);
  return target;
}

}  // namespace brindlow
