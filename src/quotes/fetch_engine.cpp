#include "quotes/fetch_engine.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <type_traits>
#include <vector>

#include "quotes/host_cache.h"
#include "quotes/http_request.h"

namespace brindlow {

namespace {
CURLM* multiOf(void* handle) { return static_cast<CURLM*>(handle); }
}  // namespace

PendingFetch& PendingFetch::operator=(PendingFetch&& other) noexcept {
  if (this != &other) {
    cancel();
    operation_ = std::move(other.operation_);
  }
  return *this;
}

void PendingFetch::cancel() {
  if (operation_) {
    std::shared_ptr<Operation> operation = std::move(operation_);
    operation->cancel();
  }
}

struct FetchEngine::Job {
  std::unique_ptr<HttpRequest> request;
  CURL* hop = nullptr;  // the easy handle on the multi handle, while one is
  Done done;
  FetchResult result;  // once finished, waiting for its handler
};

// Read and write notifiers of one socket number that libcurl watches.
struct FetchEngine::SocketWatch {
  QSocketNotifier* read = nullptr;
  QSocketNotifier* write = nullptr;
};

// The engine's side of a PendingFetch: one job, while the engine lives.
class FetchEngine::Ticket : public PendingFetch::Operation {
 public:
  Ticket(FetchEngine& engine, std::uint64_t id) : engine_(&engine), id_(id) {}
  void cancel() override {
    if (engine_) engine_->cancel(id_);
  }
  bool active() const override { return engine_ && engine_->pending(id_); }

 private:
  QPointer<FetchEngine> engine_;
  std::uint64_t id_;
};

FetchEngine& FetchEngine::instance() {
  static QPointer<FetchEngine> engine;
  if (!engine) engine = new FetchEngine(QCoreApplication::instance());
  return *engine;
}

FetchEngine::FetchEngine(QObject* parent) : QObject(parent) {
  ensureClientContext();
  multi_ = curl_multi_init();
  curl_multi_setopt(multiOf(multi_), CURLMOPT_SOCKETFUNCTION, &FetchEngine::onSocketChange);
  curl_multi_setopt(multiOf(multi_), CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multiOf(multi_), CURLMOPT_TIMERFUNCTION, &FetchEngine::onTimerChange);
  curl_multi_setopt(multiOf(multi_), CURLMOPT_TIMERDATA, this);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
  delivery_.setSingleShot(true);
  connect(&delivery_, &QTimer::timeout, this, &FetchEngine::deliverNext);
  // A lookup ends on a thread of its own: the fetches waiting for it go on
  // from the event loop.
  connect(this, &FetchEngine::lookupEnded, this, &FetchEngine::resumeLookups, Qt::QueuedConnection);
  lookupSubscription_ = HostCache::instance().subscribe([this] { emit lookupEnded({}); });
  lookupDeadline_.setSingleShot(true);
  connect(&lookupDeadline_, &QTimer::timeout, this, &FetchEngine::resumeLookups);
}

FetchEngine::~FetchEngine() {
  HostCache::instance().unsubscribe(lookupSubscription_);
  // Whatever is in flight is dropped at once: nothing waits for a time-out.
  for (auto& [id, job] : jobs_) {
    if (job->hop != nullptr) curl_multi_remove_handle(multiOf(multi_), job->hop);
  }
  jobs_.clear();
  curl_multi_cleanup(multiOf(multi_));
  sockets_.clear();
}

PendingFetch FetchEngine::get(const Text& url, const HttpOptions& options, Done done) {
  const std::uint64_t id = nextId_++;
  auto job = std::make_unique<Job>();
  job->request = std::make_unique<HttpRequest>(url, options);
  job->done = std::move(done);
  jobs_.emplace(id, std::move(job));
  // A URL that does not split is delivered from the event loop all the same.
  startHop(id);
  if (jobs_.at(id)->hop != nullptr) {
    // Under way at once rather than a turn of the event loop later; what
    // ends here is still handed over from the event loop.
    act(CURL_SOCKET_TIMEOUT, 0);
  }
  changed();
  return PendingFetch(std::make_shared<Ticket>(*this, id));
}

int FetchEngine::onSocketChange(void*, Socket socket, int what, void* engine, void*) {
  static_assert(std::is_same_v<Socket, curl_socket_t>);
  static_cast<FetchEngine*>(engine)->watchSocket(socket, what);
  return 0;
}

int FetchEngine::onTimerChange(void*, long timeoutMs, void* engine) {
  auto* self = static_cast<FetchEngine*>(engine);
  if (timeoutMs < 0) {
    self->timer_.stop();
  } else {
    // Never act from inside libcurl: a time-out of 0 runs from the event loop.
    self->timer_.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
  }
  return 0;
}

// The notifiers of a socket number stay when libcurl lets go of the socket,
// disabled: the system hands the same small numbers out again, and a request
// a row then costs no new notifiers.
void FetchEngine::watchSocket(Socket socket, int what) {
  auto found = sockets_.find(socket);
  if (what == CURL_POLL_REMOVE) {
    if (found != sockets_.end()) {
      found->second->read->setEnabled(false);
      found->second->write->setEnabled(false);
    }
    return;
  }
  if (found == sockets_.end()) {
    auto watch = std::make_unique<SocketWatch>();
    watch->read = new QSocketNotifier(static_cast<qintptr>(socket), QSocketNotifier::Read, this);
    watch->write = new QSocketNotifier(static_cast<qintptr>(socket), QSocketNotifier::Write, this);
    connect(watch->read, &QSocketNotifier::activated, this,
            [this, socket] { act(socket, CURL_CSELECT_IN); });
    connect(watch->write, &QSocketNotifier::activated, this,
            [this, socket] { act(socket, CURL_CSELECT_OUT); });
    found = sockets_.emplace(socket, std::move(watch)).first;
  }
  found->second->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
  found->second->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void FetchEngine::act(Socket socket, int events) {
  int running = 0;
  curl_multi_socket_action(multiOf(multi_), socket, events, &running);
  collectFinished();
}

void FetchEngine::collectFinished() {
  std::vector<std::pair<CURL*, CURLcode>> ended;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multiOf(multi_), &left)) {
    if (message->msg == CURLMSG_DONE)
      ended.emplace_back(message->easy_handle, message->data.result);
  }
  for (const auto& [hop, result] : ended) {
    void* tag = nullptr;
    curl_easy_getinfo(hop, CURLINFO_PRIVATE, &tag);
    const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(tag));
    curl_multi_remove_handle(multiOf(multi_), hop);
    auto found = jobs_.find(id);
    if (found == jobs_.end()) continue;
    Job& job = *found->second;
    job.hop = nullptr;
    // A redirect: the next hop on a connection of its own.
    if (job.request->finishHop(result))
      startHop(id);
    else
      finish(id);
  }
}

// The job's next hop onto the multi handle; or its wait for the first lookup
// of a host, until the lookup ends or the connect time-out comes; or, when
// the request is over, its delivery.
void FetchEngine::startHop(std::uint64_t id) {
  Job& job = *jobs_.at(id);
  job.hop = job.request->startHop();
  if (job.hop != nullptr) {
    curl_easy_setopt(job.hop, CURLOPT_PRIVATE, reinterpret_cast<void*>(id));
    curl_multi_add_handle(multiOf(multi_), job.hop);
  } else if (job.request->awaitingLookup()) {
    // Woken when a lookup ends, or at the earliest deadline of those waiting.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(job.request->lookupDeadline() -
                                                                   HttpRequest::Clock::now());
    const int wait =
        static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 24LL * 3600 * 1000));
    if (!lookupDeadline_.isActive() || lookupDeadline_.remainingTime() > wait)
      lookupDeadline_.start(wait);
  } else {
    finish(id);
  }
}

void FetchEngine::resumeLookups() {
  std::vector<std::uint64_t> waiting;
  for (const auto& [id, job] : jobs_) {
    if (job->request && job->hop == nullptr && job->request->awaitingLookup())
      waiting.push_back(id);
  }
  for (std::uint64_t id : waiting) startHop(id);
  if (!waiting.empty()) act(CURL_SOCKET_TIMEOUT, 0);
}

void FetchEngine::finish(std::uint64_t id) {
  Job& job = *jobs_.at(id);
  job.result.body = job.request->takeBody();
  job.result.outcome = job.request->outcome();
  job.request.reset();
  // Handlers may open message boxes with loops of their own: they run from
  // the event loop, never inside the engine's own work.
  finished_.push_back(id);
  delivery_.start(0);
}

// One handler a turn of the event loop, so that one waiting in a message box
// does not hold back the others.
void FetchEngine::deliverNext() {
  while (!finished_.empty()) {
    const std::uint64_t id = finished_.front();
    finished_.pop_front();
    auto found = jobs_.find(id);
    if (found == jobs_.end()) continue;  // cancelled meanwhile
    std::unique_ptr<Job> job = std::move(found->second);
    jobs_.erase(found);
    if (!finished_.empty()) delivery_.start(0);
    changed();
    if (job->done) job->done(std::move(job->result));
    return;
  }
}

void FetchEngine::cancel(std::uint64_t id) {
  auto found = jobs_.find(id);
  if (found == jobs_.end()) return;
  if (found->second->hop != nullptr) curl_multi_remove_handle(multiOf(multi_), found->second->hop);
  jobs_.erase(found);
  changed();
}

void FetchEngine::changed() { emit inFlightChanged(inFlight()); }

PendingFetch fetchAsync(const Text& url, const HttpOptions& options, FetchEngine::Done done) {
  return FetchEngine::instance().get(url, options, std::move(done));
}

}  // namespace brindlow
