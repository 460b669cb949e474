#pragma once
// The program's fetches without blocking: libcurl's multi interface driven by
// Qt's event loop on the GUI thread (a socket notifier per socket and one
// timer), no worker threads of its own (only the host cache's name lookups run
// beside it). Each request is exactly the one httpGet sends, redirects and
// bounds included, with the host cache's addresses and the process's
// TLS-session cache.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "quotes/http.h"

class QSocketNotifier;

namespace brindlow {

class HttpRequest;

struct FetchResult {
  Bytes body;
  HttpOutcome outcome;
};

// A fetch under way. Destroying or cancelling it drops the fetch: its callback
// is never called. Fetches made of several requests cancel the one in flight.
class PendingFetch {
 public:
  struct Operation {
    virtual ~Operation() = default;
    virtual void cancel() = 0;
    virtual bool active() const = 0;
  };

  PendingFetch() = default;
  explicit PendingFetch(std::shared_ptr<Operation> operation) : operation_(std::move(operation)) {}
  ~PendingFetch() { cancel(); }
  PendingFetch(PendingFetch&&) noexcept = default;
  PendingFetch& operator=(PendingFetch&& other) noexcept;
  PendingFetch(const PendingFetch&) = delete;
  PendingFetch& operator=(const PendingFetch&) = delete;

  void cancel();
  // Started, and neither over nor cancelled.
  bool active() const { return operation_ != nullptr && operation_->active(); }

 private:
  std::shared_ptr<Operation> operation_;
};

class FetchEngine : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void(FetchResult)>;

  // The process's engine, made on first use as a child of the application,
  // so that quitting cancels whatever is in flight.
  static FetchEngine& instance();

  explicit FetchEngine(QObject* parent = nullptr);
  ~FetchEngine() override;

  // Starts a GET. `done` runs later from the event loop, never inside get(),
  // once the last answer is complete or the fetch failed.
  PendingFetch get(const Text& url, const HttpOptions& options, Done done);
  // Fetches started and not yet delivered or cancelled.
  int inFlight() const { return static_cast<int>(jobs_.size()); }

 signals:
  void inFlightChanged(int count);
  // From a lookup thread: the host cache has a new answer.
  void lookupEnded(QPrivateSignal);

 private:
  struct Job;
  struct SocketWatch;
  class Ticket;

  // libcurl's curl_socket_t, named here without its header: a SOCKET (64 bits,
  // unsigned) on Windows, a file descriptor elsewhere.
#ifdef _WIN32
  using Socket = std::uintptr_t;
#else
  using Socket = int;
#endif

  static int onSocketChange(void* easy, Socket socket, int what, void* engine, void* watch);
  static int onTimerChange(void* multi, long timeoutMs, void* engine);
  void watchSocket(Socket socket, int what);
  void act(Socket socket, int events);
  void collectFinished();
  void startHop(std::uint64_t id);
  void resumeLookups();
  void finish(std::uint64_t id);
  void deliverNext();
  void cancel(std::uint64_t id);
  bool pending(std::uint64_t id) const { return jobs_.count(id) != 0; }
  void changed();

  void* multi_ = nullptr;  // the CURLM handle
  QTimer timer_;
  QTimer delivery_;                     // hands finished fetches to their handlers
  QTimer lookupDeadline_;               // ends the wait of fetches for a first lookup
  std::deque<std::uint64_t> finished_;  // in the order they finished
  std::map<Socket, std::unique_ptr<SocketWatch>> sockets_;
  std::map<std::uint64_t, std::unique_ptr<Job>> jobs_;
  std::uint64_t nextId_ = 1;
  std::uint64_t lookupSubscription_ = 0;  // with the host cache
};

// fetchAsync(url, options, done) on the process's engine.
PendingFetch fetchAsync(const Text& url, const HttpOptions& options, FetchEngine::Done done);

}  // namespace brindlow
