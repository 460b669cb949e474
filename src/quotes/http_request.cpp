#include "quotes/http_request.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "quotes/host_cache.h"

namespace brindlow {

namespace {

std::mutex contextMutex;
bool contextReady = false;

// One lock for each kind of data the share handle guards.
std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  shareLocks[static_cast<std::size_t>(data)].lock();
}

void unlockShare(CURL*, curl_lock_data data, void*) {
  shareLocks[static_cast<std::size_t>(data)].unlock();
}

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* user);
std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* user);

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Text originOf(const UrlParts& url) {
  Text origin = url.scheme + "://" + url.host;
  if (url.port != (url.scheme == "https" ? 443 : 80)) {
    origin += ':';
    origin += std::to_string(url.port);
  }
  return origin + "/";
}

}  // namespace

bool ensureClientContext() {
  std::lock_guard lock(contextMutex);
  if (!contextReady) contextReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return contextReady;
}

CURLSH* sharedClientCache() {
  static CURLSH* const share = [] {
    CURLSH* s = curl_share_init();
    if (s == nullptr) return s;
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  }();
  return share;
}

// The easy handle of one hop with what its callbacks fill.
struct HttpRequest::Hop {
  EasyHandle handle;
  HeaderList headers;
  HeaderList resolve;  // the host's addresses pinned for libcurl, for a name
  Text origin;
  Text target;
  Bytes body;
  std::size_t cap = 0;
  std::optional<Text>
      location;      // of the last response head (a 1xx head is followed by the real one)
  Text contentType;  // of the last response head, for the body's charset
  char error[CURL_ERROR_SIZE] = {};
};

namespace {

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<HttpRequest::Hop*>(user);
  const std::size_t offered = size * count;
  const std::size_t room = hop.cap - std::min(hop.cap, hop.body.size());
  const std::size_t taken = std::min(offered, room);
  hop.body.insert(hop.body.end(), data, data + taken);
  return taken;  // less than offered ends the transfer, keeping what we have
}

std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<HttpRequest::Hop*>(user);
  const std::size_t length = size * count;
  Text line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    hop.location.reset();
    hop.contentType.clear();
  } else if (line.size() > 9 &&
             std::equal(line.begin(), line.begin() + 9, "location:", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
             })) {
    const Text value = line.substr(9);
    const std::size_t start = value.find_first_not_of(" \t");
    hop.location = start == Text::npos ? Text() : value.substr(start);
  } else if (line.size() > 13 &&
             std::equal(line.begin(), line.begin() + 13, "content-type:", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
             })) {
    const std::size_t start = line.find_first_not_of(" \t", 13);
    hop.contentType = start == Text::npos ? Text() : line.substr(start);
  }
  return length;
}

}  // namespace

HttpRequest::HttpRequest(const Text& url, const HttpOptions& options)
    : options_(options),
      limits_(currentHttpLimits()),
      deadline_(Clock::now() + limits_.requestTimeout) {
  if (url.empty()) {
    fail(CURLE_URL_MALFORMAT, "empty URL");
    return;
  }
  url_ = splitUrl(url);
  if (!url_) {
    fail(CURLE_URL_MALFORMAT, "the URL does not split");
    return;
  }
  if (!ensureClientContext()) fail(CURLE_FAILED_INIT, "no client context");
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::fail(CURLcode code, const std::string& detail) {
  outcome_.curlCode = static_cast<int>(code);
  outcome_.curlText = curl_easy_strerror(code);
  if (!detail.empty()) outcome_.curlText += " (" + detail + ")";
  done_ = true;
}

std::optional<std::vector<std::string>> HttpRequest::pinnedAddresses(Clock::time_point now) {
  HostCache& cache = HostCache::instance();
  HostCache::Answer answer = cache.resolve(url_->host);
  if (!answer.addresses.empty()) {
    lookupStart_.reset();
    lookupDeadline_.reset();
    return std::move(answer.addresses);
  }
  if (!lookupDeadline_) {
    // A host never resolved: the lookup counts against the connect time-out,
    // as libcurl's own does.
    lookupStart_ = now;
    lookupDeadline_ =
        now + std::min(limits_.connectTimeout,
                       std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now));
    lookupsEnded_ = answer.lookupsEnded;
  } else if (answer.lookupsEnded > lookupsEnded_) {
    fail(CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: " + url_->host);
  } else if (now >= *lookupDeadline_) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *lookupStart_);
    fail(CURLE_OPERATION_TIMEDOUT,
         "Resolving timed out after " + std::to_string(waited.count()) + " milliseconds");
  }
  return std::nullopt;
}

void HttpRequest::waitForLookup() {
  if (!awaitingLookup()) return;
  HostCache::instance().waitForLookup(url_->host, lookupsEnded_, *lookupDeadline_);
}

// The URL handed to libcurl carries only the origin; the path goes out through
// CURLOPT_REQUEST_TARGET because libcurl would escape or refuse spaces and GBK
// bytes in a URL.
CURL* HttpRequest::startHop() {
  if (done_) return nullptr;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  if (left.count() <= 0) {
    fail(CURLE_OPERATION_TIMEDOUT, "the whole request took too long");
    return nullptr;
  }
  const Clock::time_point now = Clock::now();
  std::optional<std::vector<std::string>> addresses;
  auto connectBound = std::min(limits_.connectTimeout, left);
  if (HostCache::isName(url_->host)) {
    const std::optional<Clock::time_point> waitedFrom = lookupStart_;
    addresses = pinnedAddresses(now);
    if (!addresses) return nullptr;  // waiting, or failed
    if (waitedFrom) {
      // The lookup waited for has used part of the connect bound.
      connectBound -= std::chrono::duration_cast<std::chrono::milliseconds>(now - *waitedFrom);
      connectBound = std::max(connectBound, std::chrono::milliseconds(1));
    }
  }
  auto hop = std::make_unique<Hop>();
  hop->handle.reset(curl_easy_init());
  hop->headers.reset(curl_slist_append(nullptr, "Accept: */*"));
  if (!hop->handle || !hop->headers) {
    fail(CURLE_OUT_OF_MEMORY, "no easy handle");
    return nullptr;
  }
  hop->origin = originOf(*url_);
  hop->target = url_->path;
  hop->cap = limits_.bodyCap;
  if (addresses) {
    std::string entry = url_->host + ":" + std::to_string(url_->port) + ":";
    for (std::size_t i = 0; i < addresses->size(); ++i) {
      const std::string& a = (*addresses)[i];
      if (i > 0) entry += ',';
      entry += a.find(':') != std::string::npos ? "[" + a + "]" : a;
    }
    hop->resolve.reset(curl_slist_append(nullptr, entry.c_str()));
    if (!hop->resolve) {
      fail(CURLE_OUT_OF_MEMORY, "no address list");
      return nullptr;
    }
  }
  CURL* h = hop->handle.get();
  curl_easy_setopt(h, CURLOPT_URL, hop->origin.c_str());
  curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, hop->target.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, hop->headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  if (!options_.referer.empty()) curl_easy_setopt(h, CURLOPT_REFERER, options_.referer.c_str());
  if (!url_->user.empty() || !url_->password.empty()) {
    // More than one method makes libcurl wait for the server's challenge, so
    // the credentials go out only when asked for.
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(h, CURLOPT_USERNAME, url_->user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, url_->password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_PROXY, "");           // no proxy, not even from the environment
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, see finishHop
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP09_ALLOWED, 1L);  // a body without a head is still a body
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A name lookup that hangs must not hold the caller past the time-out:
  // libcurl otherwise waits for its resolver thread when it gives up.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  if (CURLSH* share = sharedClientCache()) curl_easy_setopt(h, CURLOPT_SHARE, share);
  if (hop->resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, hop->resolve.get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectBound.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receiveBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, hop.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, receiveHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, hop.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, hop->error);
  hop_ = std::move(hop);
  return h;
}

bool HttpRequest::finishHop(CURLcode result) {
  if (!hop_) return false;
  long status = 0;
  curl_easy_getinfo(hop_->handle.get(), CURLINFO_RESPONSE_CODE, &status);
  outcome_.status = status;
  outcome_.redirects = redirects_;
  std::unique_ptr<Hop> hop = std::move(hop_);
  outcome_.contentType = hop->contentType;
  // The pinned addresses may be out of date: looked up again at the next use.
  if (hop->resolve && status == 0 &&
      (result == CURLE_COULDNT_CONNECT || result == CURLE_OPERATION_TIMEDOUT))
    HostCache::instance().suspect(url_->host);
  if (result != CURLE_OK) {
    fail(result, hop->error);
    body_ = std::move(hop->body);
    return false;
  }
  if (!isRedirectStatus(status) || !hop->location || hop->location->empty()) {
    body_ = std::move(hop->body);
    done_ = true;
    return false;
  }
  if (redirects_ == kMaxRedirects) {
    // The last answer is a redirect too: there is no body to give.
    fail(CURLE_TOO_MANY_REDIRECTS, "more than " + std::to_string(kMaxRedirects));
    return false;
  }
  std::optional<UrlParts> next = resolveLocation(*url_, *hop->location);
  if (!next) {
    body_ = std::move(hop->body);
    done_ = true;
    return false;
  }
  url_ = std::move(next);
  ++redirects_;
  return true;
}

Bytes HttpRequest::takeBody() {
  outcome_.bytes = body_.size();
  return std::move(body_);
}

}  // namespace brindlow
