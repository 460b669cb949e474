/*
 * Builds the process's quote, chart and second-source endpoints from three override values and
 * keeps them in one mutex-guarded slot. An override replaces its default only when it parses:
 * "host[:port]" for quote and chart, and a host, an http or https base URL, or "off" for the
 * second source. Otherwise a line goes to the error stream and the default stays. serviceEndpoints
 * fills the slot from the environment on first use, setServiceEndpoints overwrites it, and
 * resetServiceEndpoints empties it so the next call reads the environment again.
 */
#include "quotes/service_endpoints.h"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "quotes/url.h"

namespace brindlow {

namespace {

// Null and empty both mean not set, so the endpoint keeps what it holds, and the warning names
// that kept value.
void applyOverride(const char* name, const char* value, HostPort& endpoint, std::ostream& errors) {
  if (value == nullptr || *value == '\0') return;
  if (auto parsed = parseHostPort(value)) {
    endpoint = *parsed;
    return;
  }
  errors << "brindlow: ignoring " << name << "=\"" << value
         << "\": expected host or host:port; using " << endpoint.host << ':' << endpoint.port
         << '\n';
}

// Guards processEndpoints across the lazy fill and the set and reset calls; an empty slot means
// the environment has not been read yet.
std::mutex endpointsMutex;
std::optional<ServiceEndpoints> processEndpoints;

constexpr const char* kPublicFallbackHost = "qt.gtimg.cn";

Text lowerAscii(Text t) {
  for (char& c : t) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return t;
}

std::uint16_t defaultPort(const Text& scheme) { return scheme == "https" ? 443 : 80; }

// "host" (on portWhenNone) or "host:port".
std::optional<HostPort> splitHostPort(const Text& value, std::uint16_t portWhenNone) {
  Text host = value;
  std::uint16_t port = portWhenNone;
  // The port separator is the last colon, outside an IPv6 literal's brackets.
  const std::size_t colon = value.rfind(':');
  const std::size_t bracket = value.rfind(']');
  const bool bracketed = !value.empty() && value.front() == '[';
  // For "[::1]:8080" the last colon follows "]", so the port is 8080; for "[::1]" it lies inside
  // the brackets and portWhenNone stays. An unbracketed "a:b:c" leaves host "a:b", which
  // isValidUrlHost refuses.
  if (colon != Text::npos && (!bracketed || (bracket != Text::npos && colon > bracket))) {
    host = value.substr(0, colon);
    auto parsed = parseUrlPort(value.substr(colon + 1));
    // Unlike splitUrl, "host:" with no digits is refused, because parseUrlPort rejects an empty
    // string.
    if (!parsed) return std::nullopt;
    port = *parsed;
  }
  if (!isValidUrlHost(host)) return std::nullopt;
  return HostPort{host, port};
}

Text describe(const std::optional<ServiceUrl>& service) {
  return service ? serviceOrigin(*service) : Text("no second quote source");
}

void applyFallbackOverride(const char* value, std::optional<ServiceUrl>& service,
                           std::ostream& errors) {
  if (value == nullptr || *value == '\0') return;
  // Compared after lowering, so "OFF" and "Off" also clear the source.
  if (lowerAscii(value) == kFallbackOff) {
    service.reset();
    return;
  }
  if (auto parsed = parseServiceUrl(value)) {
    service = *parsed;
    return;
  }
  errors << "brindlow: ignoring " << kFallbackQuoteHostVariable << "=\"" << value
         << "\": expected host, host:port, http://host[:port], https://host[:port] or off; using "
         << describe(service) << '\n';
}

}  // namespace

std::optional<HostPort> parseHostPort(const Text& value) { return splitHostPort(value, 80); }

ServiceUrl publicFallbackQuoteService() { return ServiceUrl{"https", kPublicFallbackHost, 443}; }

std::optional<ServiceUrl> parseServiceUrl(const Text& value) {
  Text scheme = "https";
  Text authority = value;
  const std::size_t separator = value.find("://");
  // Without "://" the scheme stays https and the whole value is the authority, so a trailing "/"
  // is trimmed only after a scheme: "h/" alone is refused.
  if (separator != Text::npos) {
    scheme = lowerAscii(value.substr(0, separator));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    authority = value.substr(separator + 3);
    if (!authority.empty() && authority.back() == '/') authority.pop_back();  // a base URL's root
  }
  // isValidUrlHost refuses "/", "?", "#", "@" and spaces, so paths, queries,
  // fragments and user names end here.
  const auto hostPort = splitHostPort(authority, defaultPort(scheme));
  if (!hostPort) return std::nullopt;
  return ServiceUrl{scheme, hostPort->host, hostPort->port};
}

ServiceEndpoints endpointsFromOverrides(const char* quoteHost, const char* chartHost,
                                        const char* fallbackQuoteHost, std::ostream& errors) {
  ServiceEndpoints endpoints;
  applyOverride(kQuoteHostVariable, quoteHost, endpoints.quote, errors);
  applyOverride(kChartHostVariable, chartHost, endpoints.chart, errors);
  // A quote host of one's own (a test, a mirror) gets no second source
  // unless one is named, so that it never reaches the internet by surprise.
  const bool quoteOverridden = quoteHost != nullptr && *quoteHost != '\0';
  // The default is put in place before the override is applied, so "off" clears it and a malformed
  // value leaves it standing.
  if (!quoteOverridden) endpoints.fallbackQuote = publicFallbackQuoteService();
  applyFallbackOverride(fallbackQuoteHost, endpoints.fallbackQuote, errors);
  return endpoints;
}

ServiceEndpoints endpointsFromOverrides(const char* quoteHost, const char* chartHost,
                                        std::ostream& errors) {
  return endpointsFromOverrides(quoteHost, chartHost, nullptr, errors);
}

const ServiceEndpoints& serviceEndpoints() {
  std::lock_guard lock(endpointsMutex);
  // Filled once under the lock, so concurrent first calls read the environment, and report a
  // malformed value, only once.
  if (!processEndpoints) {
    processEndpoints =
        endpointsFromOverrides(std::getenv(kQuoteHostVariable), std::getenv(kChartHostVariable),
                               std::getenv(kFallbackQuoteHostVariable), std::cerr);
  }
  return *processEndpoints;
}

void setServiceEndpoints(const ServiceEndpoints& endpoints) {
  std::lock_guard lock(endpointsMutex);
  processEndpoints = endpoints;
}

void resetServiceEndpoints() {
  std::lock_guard lock(endpointsMutex);
  processEndpoints.reset();
}

Text serviceOrigin(const HostPort& endpoint) {
  Text origin = "http://" + endpoint.host;
  if (endpoint.port != 80) {
    origin += ':';
    origin += std::to_string(endpoint.port);
  }
  return origin;
}

Text serviceOrigin(const ServiceUrl& service) {
  Text origin = service.scheme + "://" + service.host;
  if (service.port != defaultPort(service.scheme)) {
    origin += ':';
    origin += std::to_string(service.port);
  }
  return origin;
}

}  // namespace brindlow
