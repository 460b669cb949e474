/*
 * Tests splitUrl, resolveLocation and removeDotSegments. splitUrl gives UrlParts: the scheme in
 * lower case, host, a port defaulted by scheme, user, password, and the path with its query but
 * without the fragment. resolveLocation resolves a redirect Location against a base UrlParts. Each
 * resolved result is compared with splitUrl of the expected absolute URL.
 */
#include <gmock/gmock.h>

#include "quotes/url.h"

namespace brindlow {
namespace {

struct SplitCase {
  const char* url;
  std::optional<UrlParts> expected;
};

TEST(SplitUrl, PartsOfTheUrl) {
  // An empty path becomes "/", and an empty port after a colon means the default. "@" splits off
  // user info only within the authority. Path bytes, including spaces and non-ASCII bytes, are
  // kept raw and never percent-decoded. A CR LF, a space in the host, port 0 or above 65535, an
  // unknown scheme or an unclosed bracket is rejected.
  const SplitCase cases[] = {
      {"http://hq.sinajs.cn/list=sh601288",
       UrlParts{"http", "hq.sinajs.cn", 80, "", "", "/list=sh601288"}},
      {"HTTP://Host:8080", UrlParts{"http", "Host", 8080, "", "", "/"}},
      {"https://host/a", UrlParts{"https", "host", 443, "", "", "/a"}},
      {"http://host:/a", UrlParts{"http", "host", 80, "", "", "/a"}},
      {"http://u:p@host:81/a", UrlParts{"http", "host", 81, "u", "p", "/a"}},
      {"http://u@host/a@b", UrlParts{"http", "host", 80, "u", "", "/a@b"}},
      {"http://[::1]:8080/x", UrlParts{"http", "[::1]", 8080, "", "", "/x"}},
      {"http://host/a b ", UrlParts{"http", "host", 80, "", "", "/a b "}},
      {"http://host/\xC6\xD6\xB7\xA2", UrlParts{"http", "host", 80, "", "", "/\xC6\xD6\xB7\xA2"}},
      {"http://host/a%20b", UrlParts{"http", "host", 80, "", "", "/a%20b"}},  // never decoded
      {"http://host/a?x=1#frag#more", UrlParts{"http", "host", 80, "", "", "/a?x=1"}},
      {"http://host#frag", UrlParts{"http", "host", 80, "", "", "/"}},
      {"http://host?q", UrlParts{"http", "host", 80, "", "", "/?q"}},
      {"", std::nullopt},
      {"hq.sinajs.cn/list=sh601288", std::nullopt},
      {"ftp://host/a", std::nullopt},
      {"http:///a", std::nullopt},
      {"http://host:0/", std::nullopt},
      {"http://host:70000/", std::nullopt},
      {"http://host:8a/", std::nullopt},
      {"http://ho st/", std::nullopt},
      {"http://host/a\r\nX-Injected: 1", std::nullopt},
      {"http://[::1/", std::nullopt},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(splitUrl(c.url), c.expected);
  }
}

TEST(SplitUrl, RedirectLocations) {
  // The slash inside the base's query must not count when taking the base's directory, so "next"
  // resolves under /dir/.
  const UrlParts base{"http", "127.0.0.1", 8080, "", "", "/dir/page?x=/y"};
  const struct {
    const char* location;
    const char* url;
  } cases[] = {
      {"http://other:81/p", "http://other:81/p"},
      {"//other/p", "http://other/p"},
      {"/root", "http://127.0.0.1:8080/root"},
      {"next", "http://127.0.0.1:8080/dir/next"},
      {"?y=2", "http://127.0.0.1:8080/dir/page?y=2"},
      // Dot segments go, as RFC 3986 resolves them.
      {"../up/x", "http://127.0.0.1:8080/up/x"},
      {"./same", "http://127.0.0.1:8080/dir/same"},
      {"../../../too/far", "http://127.0.0.1:8080/too/far"},
      {"/a/./b/../c", "http://127.0.0.1:8080/a/c"},
      {"sub/..", "http://127.0.0.1:8080/dir/"},
      {"..", "http://127.0.0.1:8080/"},
      {"http://other/x/../y?q=../z", "http://other/y?q=../z"},
      {"next#frag", "http://127.0.0.1:8080/dir/next"},
      {"", "http://127.0.0.1:8080/dir/page?x=/y"},
  };
  // Both sides go through splitUrl, so the comparison covers every part, defaults included. ".."
  // above the root stops at "/", and "?y=2" replaces only the query.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(resolveLocation(base, c.location), splitUrl(c.url));
  }
}

TEST(SplitUrl, RemoveDotSegmentsAsRfc3986) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b/c/./../../g", "/a/g"},
      {"mid/content=5/../6", "mid/6"},
      {"/dir/sub/../up/x", "/dir/up/x"},
      {"/./", "/"},
      {"/..", "/"},
      {"/a/b/..", "/a/"},
      {"/plain", "/plain"},
      {"/q?x=../y", "/q?x=../y"},
      {"", ""},
  };
  // A relative input stays relative, dots after "?" are left alone, and a trailing ".." keeps the
  // directory's slash.
  for (const auto& c : cases) EXPECT_EQ(removeDotSegments(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace brindlow
