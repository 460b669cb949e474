#pragma once
// Where the quote and chart services are reached. The defaults are the public
// services; BRINDLOW_QUOTE_HOST and BRINDLOW_CHART_HOST ("host" or
// "host:port") point the program at a mirror or at tools/market-sim.
// BRINDLOW_FALLBACK_QUOTE_HOST points the second quote source elsewhere or
// turns it off.

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "shell/values/text.h"

namespace brindlow {

struct HostPort {
  Text host;  // a name, an IPv4 address, or an IPv6 address in brackets
  std::uint16_t port = 80;

  bool operator==(const HostPort&) const = default;
};

// A service reached by scheme, host and port (the second quote source is
// HTTPS; a mirror or market-sim may be plain HTTP).
struct ServiceUrl {
  Text scheme;  // "http" or "https"
  Text host;    // a name, an IPv4 address, or an IPv6 address in brackets
  std::uint16_t port = 443;

  bool operator==(const ServiceUrl&) const = default;
};

// The public second quote source: Tencent's quote service over HTTPS.
ServiceUrl publicFallbackQuoteService();

struct ServiceEndpoints {
  HostPort quote{"hq.sinajs.cn", 80};
  HostPort chart{"image.sinajs.cn", 80};
  // The second quote source, asked when the first fails; none: never asked.
  // A value built by hand (tests, tools pointing at a mirror) has none unless
  // it says so; the process's endpoints read from the environment default to
  // publicFallbackQuoteService() while BRINDLOW_QUOTE_HOST is not set.
  std::optional<ServiceUrl> fallbackQuote = std::nullopt;

  bool operator==(const ServiceEndpoints&) const = default;
};

inline constexpr const char* kQuoteHostVariable = "BRINDLOW_QUOTE_HOST";
inline constexpr const char* kChartHostVariable = "BRINDLOW_CHART_HOST";
inline constexpr const char* kFallbackQuoteHostVariable = "BRINDLOW_FALLBACK_QUOTE_HOST";
// The value of BRINDLOW_FALLBACK_QUOTE_HOST that turns the second source off
// (any case).
inline constexpr const char* kFallbackOff = "off";

// "host" (port 80) or "host:port" with a port of 1 to 65535; none when the
// value is malformed (empty host, a port that is not a number in range, or
// characters that cannot stand in a URL's host part).
std::optional<HostPort> parseHostPort(const Text& value);

// A service given as "host" or "host:port" (HTTPS, port 443 by default: the
// second source's own scheme) or as a base URL "http://host[:port][/]" or
// "https://host[:port][/]" (ports 80 and 443 by default). None when
// malformed: another scheme, a path, query, fragment or user name, an empty
// or invalid host, a port that is empty or not 1 to 65535.
std::optional<ServiceUrl> parseServiceUrl(const Text& value);

// The endpoints given the override values (null or empty: not set). Each
// malformed value is reported on `errors` and its default is kept. The
// second quote source defaults to the public one, or to none while the quote
// host is overridden (so that tests and mirrors never reach the internet
// unless told to); "off" turns it off.
ServiceEndpoints endpointsFromOverrides(const char* quoteHost, const char* chartHost,
                                        const char* fallbackQuoteHost, std::ostream& errors);
// The same with BRINDLOW_FALLBACK_QUOTE_HOST not set.
ServiceEndpoints endpointsFromOverrides(const char* quoteHost, const char* chartHost,
                                        std::ostream& errors);

// The process's endpoints: read from the environment on first use (a
// malformed value is reported once on standard error), or as set below.
const ServiceEndpoints& serviceEndpoints();
// Tests and tools set the endpoints directly; resetServiceEndpoints() makes the
// next serviceEndpoints() read the environment again.
void setServiceEndpoints(const ServiceEndpoints& endpoints);
void resetServiceEndpoints();

// "http://host" for port 80, "http://host:port" otherwise.
Text serviceOrigin(const HostPort& endpoint);
// "scheme://host", with ":port" unless it is the scheme's default port.
Text serviceOrigin(const ServiceUrl& service);

}  // namespace brindlow
