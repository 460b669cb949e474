/*
 * Tests how quote, chart and second-source endpoints are parsed and chosen. Each is checked first
 * as a pure function that writes complaints to a stream, then as process-wide state read from
 * environment variables. endpointsFromOverrides takes a quote host, a chart host and optionally a
 * second-source value. A null or empty value counts as unset and keeps the default; a malformed
 * value is reported in one line and replaced by that default. serviceEndpoints() reads the
 * environment once and keeps the result until resetServiceEndpoints, so the ProcessEndpoints
 * fixture clears the three variables and resets after each test.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <sstream>

#include "quotes/http.h"
#include "quotes/service_endpoints.h"
#include "support_environment.h"

namespace brindlow {
namespace {

// One input for parseHostPort with the HostPort it must give, or nullopt when the text must be
// rejected.
struct HostCase {
  const char* value;
  std::optional<HostPort> expected;
};

TEST(ServiceEndpoints, HostAndPortForms) {
  // A missing port means 80, and a port must be all digits from 1 to 65535. A bracketed IPv6 host
  // keeps its brackets, while a bare "::1" is rejected just as "host:1:2" is. Schemes, paths,
  // spaces, user info, an empty host and an empty port are all rejected.
  const HostCase cases[] = {
      {"127.0.0.1", HostPort{"127.0.0.1", 80}},
      {"127.0.0.1:8080", HostPort{"127.0.0.1", 8080}},
      {"localhost:65535", HostPort{"localhost", 65535}},
      {"quotes.example-mirror.cn", HostPort{"quotes.example-mirror.cn", 80}},
      {"[::1]:9000", HostPort{"[::1]", 9000}},
      {"[::1]", HostPort{"[::1]", 80}},
      {"", std::nullopt},
      {":8080", std::nullopt},
      {"host:", std::nullopt},
      {"host:0", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:80x", std::nullopt},
      {"host:-1", std::nullopt},
      {"host:1:2", std::nullopt},
      {"http://host", std::nullopt},
      {"host/path", std::nullopt},
      {"host name", std::nullopt},
      {"user@host", std::nullopt},
      {"::1", std::nullopt},
      {"[::1", std::nullopt},
  };
  for (const HostCase& c : cases) {
    // Names the input in any failure message, since every case shares one EXPECT.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parseHostPort(c.value), c.expected);
  }
}

TEST(ServiceEndpoints, OverridesAndMalformedValues) {
  std::ostringstream errors;
  ServiceEndpoints publicServices;
  publicServices.fallbackQuote = publicFallbackQuoteService();
  // Null and empty both count as unset, for both overloads, and give the public quote and chart
  // hosts plus the public second source.
  EXPECT_EQ(endpointsFromOverrides(nullptr, nullptr, errors), publicServices);
  EXPECT_EQ(endpointsFromOverrides("", "", errors), publicServices);
  EXPECT_EQ(endpointsFromOverrides(nullptr, nullptr, nullptr, errors), publicServices);
  EXPECT_EQ(endpointsFromOverrides("", "", "", errors), publicServices);
  // Unset values are not complaints, so nothing has been written to the stream.
  EXPECT_EQ(errors.str(), "");
  // A default-constructed ServiceEndpoints holds the public hosts on port 80.
  EXPECT_EQ(ServiceEndpoints{}.quote, (HostPort{"hq.sinajs.cn", 80}));
  EXPECT_EQ(ServiceEndpoints{}.chart, (HostPort{"image.sinajs.cn", 80}));
  EXPECT_EQ(ServiceEndpoints{}.fallbackQuote, std::nullopt);  // a hand-built value: none
  EXPECT_EQ(publicFallbackQuoteService(), (ServiceUrl{"https", "qt.gtimg.cn", 443}));

  // "mirror" has no port, so it gets 80.
  const ServiceEndpoints both = endpointsFromOverrides("127.0.0.1:8001", "mirror", errors);
  EXPECT_EQ(both.quote, (HostPort{"127.0.0.1", 8001}));
  EXPECT_EQ(both.chart, (HostPort{"mirror", 80}));
  EXPECT_EQ(errors.str(), "");

  // 99999 is above 65535, so only the quote host falls back to its default; the valid chart
  // override still applies.
  const ServiceEndpoints bad = endpointsFromOverrides("127.0.0.1:99999", "127.0.0.1:8002", errors);
  EXPECT_EQ(bad.quote, ServiceEndpoints{}.quote);
  EXPECT_EQ(bad.chart, (HostPort{"127.0.0.1", 8002}));
  const std::string reported = errors.str();
  // The complaint names the variable and quotes the raw value.
  EXPECT_THAT(reported, ::testing::HasSubstr("BRINDLOW_QUOTE_HOST=\"127.0.0.1:99999\""));
  // One bad value gives exactly one line of complaint.
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1);
}

// One input for parseServiceUrl with the ServiceUrl it must give, or nullopt for a rejected text.
struct ServiceUrlCase {
  const char* value;
  std::optional<ServiceUrl> expected;
};

TEST(ServiceEndpoints, SecondSourceForms) {
  // The scheme is matched without regard to case and stored in lower case; the host keeps its
  // case. The default port follows the scheme: 443 for https and 80 for http. One trailing slash
  // is accepted. Any other path, a query, fragment, user info, leading space, unknown scheme,
  // empty host or empty port is rejected.
  const ServiceUrlCase cases[] = {
      // A bare host is the second source's own scheme, HTTPS.
      {"qt.gtimg.cn", ServiceUrl{"https", "qt.gtimg.cn", 443}},
      {"quotes.mirror.cn:8443", ServiceUrl{"https", "quotes.mirror.cn", 8443}},
      {"[::1]:9443", ServiceUrl{"https", "[::1]", 9443}},
      {"https://qt.gtimg.cn", ServiceUrl{"https", "qt.gtimg.cn", 443}},
      {"https://qt.gtimg.cn/", ServiceUrl{"https", "qt.gtimg.cn", 443}},
      {"HTTPS://QT.gtimg.cn:443", ServiceUrl{"https", "QT.gtimg.cn", 443}},
      {"http://127.0.0.1:8080", ServiceUrl{"http", "127.0.0.1", 8080}},
      {"http://127.0.0.1:8080/", ServiceUrl{"http", "127.0.0.1", 8080}},
      {"http://localhost", ServiceUrl{"http", "localhost", 80}},
      {"http://[::1]:8080", ServiceUrl{"http", "[::1]", 8080}},
      {"", std::nullopt},
      {"ftp://qt.gtimg.cn", std::nullopt},
      {"http://", std::nullopt},
      {"http:///", std::nullopt},
      {"http://host:", std::nullopt},
      {"host:", std::nullopt},
      {"host:0", std::nullopt},
      {"https://host:65536", std::nullopt},
      {"http://host/q=", std::nullopt},
      {"http://host//", std::nullopt},
      {"http://host?x=1", std::nullopt},
      {"http://host#top", std::nullopt},
      {"http://user@host", std::nullopt},
      {"host/path", std::nullopt},
      {"host name", std::nullopt},
      {" https://qt.gtimg.cn", std::nullopt},
      {"://host", std::nullopt},
  };
  for (const ServiceUrlCase& c : cases) {
    SCOPED_TRACE(c.value);
    // Every case is compared as a whole ServiceUrl, so scheme, host and port must all match.
    EXPECT_EQ(parseServiceUrl(c.value), c.expected);
  }
  // "off" would be a host name; endpointsFromOverrides takes it as the switch first.
  EXPECT_EQ(parseServiceUrl("off"), (ServiceUrl{"https", "off", 443}));
}

// The second-source value given with a quote host, the second source expected, and whether any
// complaint must be written.
struct FallbackCase {
  const char* quoteHost;
  const char* fallbackHost;
  std::optional<ServiceUrl> expected;
  bool reported;
};

TEST(ServiceEndpoints, SecondSourceDefaultsAndOverrides) {
  const ServiceUrl tencent = publicFallbackQuoteService();
  const ServiceUrl sim{"http", "127.0.0.1", 8080};
  const FallbackCase cases[] = {
      {nullptr, nullptr, tencent, false},
      {"", "", tencent, false},
      {nullptr, "http://127.0.0.1:8080", sim, false},
      {nullptr, "off", std::nullopt, false},
      {nullptr, "OFF", std::nullopt, false},
      {nullptr, "http://127.0.0.1:0", tencent, true},
      // A quote host of one's own: no second source unless one is named.
      {"127.0.0.1:8080", nullptr, std::nullopt, false},
      {"127.0.0.1:8080", "", std::nullopt, false},
      {"127.0.0.1:8080", "http://127.0.0.1:8080", sim, false},
      {"127.0.0.1:8080", "qt.gtimg.cn", tencent, false},
      {"127.0.0.1:8080", "Off", std::nullopt, false},
      {"127.0.0.1:8080", "ftp://x", std::nullopt, true},
      {"bad host", nullptr, std::nullopt, true},  // set, though malformed
  };
  for (const FallbackCase& c : cases) {
    // Null prints as "(unset)", so the traces of a null case and an empty case differ.
    SCOPED_TRACE(std::string(c.quoteHost ? c.quoteHost : "(unset)") + " / " +
                 (c.fallbackHost ? c.fallbackHost : "(unset)"));
    // A fresh stream for each case, so `reported` reflects only this case's complaints.
    std::ostringstream errors;
    const ServiceEndpoints endpoints =
        endpointsFromOverrides(c.quoteHost, nullptr, c.fallbackHost, errors);
    EXPECT_EQ(endpoints.fallbackQuote, c.expected);
    EXPECT_EQ(!errors.str().empty(), c.reported) << errors.str();
  }

  std::ostringstream errors;
  endpointsFromOverrides(nullptr, nullptr, "https://qt.gtimg.cn/q=", errors);
  // "/q=" is a path, so the value is rejected. The message lists the accepted forms and ends with
  // the origin of the source used in its place.
  EXPECT_EQ(errors.str(),
            "brindlow: ignoring BRINDLOW_FALLBACK_QUOTE_HOST=\"https://qt.gtimg.cn/q=\": expected "
            "host, host:port, http://host[:port], https://host[:port] or off; using "
            "https://qt.gtimg.cn\n");
  // str("") empties the stream so the next check sees only the next call's output.
  errors.str("");
  // A quote host is set here, so the replacement for the malformed "x y" is no second source.
  endpointsFromOverrides("127.0.0.1:1", nullptr, "x y", errors);
  EXPECT_THAT(errors.str(), ::testing::EndsWith("; using no second quote source\n"));
}

// The port is left out when it equals the scheme's default, 443 for https and 80 for http, and
// written otherwise. A HostPort is formatted with http.
TEST(ServiceEndpoints, Origins) {
  EXPECT_EQ(serviceOrigin(ServiceUrl{"https", "qt.gtimg.cn", 443}), "https://qt.gtimg.cn");
  EXPECT_EQ(serviceOrigin(ServiceUrl{"https", "qt.gtimg.cn", 80}), "https://qt.gtimg.cn:80");
  EXPECT_EQ(serviceOrigin(ServiceUrl{"http", "127.0.0.1", 80}), "http://127.0.0.1");
  EXPECT_EQ(serviceOrigin(ServiceUrl{"http", "[::1]", 443}), "http://[::1]:443");
  EXPECT_EQ(serviceOrigin(HostPort{"hq.sinajs.cn", 80}), "http://hq.sinajs.cn");
  EXPECT_EQ(serviceOrigin(HostPort{"127.0.0.1", 8001}), "http://127.0.0.1:8001");
}

class ProcessEndpoints : public ::testing::Test {
 protected:
  // Unsets all three variables and resets, so the next test's serviceEndpoints() reads a clean
  // environment and not a value kept from this test.
  void TearDown() override {
    testing::unsetEnvironmentVariable(kQuoteHostVariable);
    testing::unsetEnvironmentVariable(kChartHostVariable);
    testing::unsetEnvironmentVariable(kFallbackQuoteHostVariable);
    resetServiceEndpoints();
  }
};

TEST_F(ProcessEndpoints, SecondSourceFromTheEnvironment) {
  // Clears any quote host set outside the test before checking the default case.
  testing::unsetEnvironmentVariable(kQuoteHostVariable);
  resetServiceEndpoints();
  EXPECT_EQ(serviceEndpoints().fallbackQuote, publicFallbackQuoteService());

  // Naming a quote host of one's own removes the default second source.
  testing::setEnvironmentVariable(kQuoteHostVariable, "127.0.0.1:7001");
  resetServiceEndpoints();
  EXPECT_EQ(serviceEndpoints().fallbackQuote, std::nullopt);

  // A second source named explicitly applies even with a quote host of one's own.
  testing::setEnvironmentVariable(kFallbackQuoteHostVariable, "http://127.0.0.1:7001");
  resetServiceEndpoints();
  EXPECT_EQ(serviceEndpoints().fallbackQuote, (ServiceUrl{"http", "127.0.0.1", 7001}));
}

TEST_F(ProcessEndpoints, ReadFromTheEnvironmentOnceAndReportedOnce) {
  testing::setEnvironmentVariable(kQuoteHostVariable, "127.0.0.1:7001");
  testing::setEnvironmentVariable(kChartHostVariable, "bad host");
  resetServiceEndpoints();
  ::testing::internal::CaptureStderr();
  const ServiceEndpoints first = serviceEndpoints();
  testing::setEnvironmentVariable(kQuoteHostVariable,
                                  "127.0.0.1:7002");  // read once: later changes do not count
  const ServiceEndpoints second = serviceEndpoints();
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.quote, (HostPort{"127.0.0.1", 7001}));
  // "bad host" is malformed, so the chart falls back to its default.
  EXPECT_EQ(first.chart, ServiceEndpoints{}.chart);
  EXPECT_EQ(second, first);
  EXPECT_THAT(reported, ::testing::HasSubstr("BRINDLOW_CHART_HOST"));
  // One line in all across both calls: the complaint is made only on the first read.
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1);
}

TEST_F(ProcessEndpoints, SetByTestsAndUsedByTheTwoUrls) {
  // With nothing set, the public hosts are used and their port 80 is left out.
  EXPECT_EQ(quoteUrl("sh", "601288"), "http://hq.sinajs.cn/list=sh601288");
  EXPECT_EQ(chartUrl("sz", "000002"), "http://image.sinajs.cn/newchart/min/n/sz000002.gif");

  // Replaces the process-wide endpoints directly; TearDown's reset undoes this.
  setServiceEndpoints({{"127.0.0.1", 8001}, {"[::1]", 80}});
  EXPECT_EQ(quoteUrl("sh", "60000 "),
            "http://127.0.0.1:8001/list=sh60000%20");  // as typed, encoded
  // Empty exchange and code leave just "list=".
  EXPECT_EQ(quoteUrl("", ""), "http://127.0.0.1:8001/list=");
  // An empty exchange gives only the code in the file name, and [::1] on port 80 shows no port.
  EXPECT_EQ(chartUrl("", "601288"), "http://[::1]/newchart/min/n/601288.gif");
}

}  // namespace
}  // namespace brindlow
