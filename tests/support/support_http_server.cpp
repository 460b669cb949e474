/*
 * Serves HTTP/1.1 on loopback for tests. The constructor binds a listening socket and starts
 * State::run, which accepts connections and gives each one a worker thread. serve reads one
 * request, records it under the mutex and asks the current handler (or a Routes table) for a
 * Reply. It then answers, resets, stalls or sends raw bytes as the Reply says, and closes the
 * connection in every case. The test thread swaps handlers and reads the records through the same
 * mutex, while waitForRequests sleeps on the condition variable that serve notifies. stop() fires
 * the wake pipe, which ends the accept loop and also the reads, delays, stalls and sends that wait
 * on it.
 */
#include "support_http_server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support_socket.h"

namespace brindlow::testing {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kReadLimit{5'000};    // a client that sends nothing is dropped
constexpr std::chrono::milliseconds kWriteLimit{30'000};  // a client that reads nothing is dropped
// 1 MiB caps both how much of a request is read and any Content-Length it claims.
constexpr std::size_t kMaxRequestBytes = 1 << 20;

// Folds ASCII letters only, which is enough for header names; other bytes compare as they are.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Clamped at zero so that a past deadline makes the poll return at once, since a negative timeout
// would block with no limit.
int remainingMs(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

// Waits until fd is ready for `events`, the wake pipe fires or the deadline
// passes. True only when fd is ready.
bool waitFor(Socket fd, short events, Socket wakeFd, SteadyClock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const int ready = pollSockets(fds, 2, remainingMs(deadline));
    // An interrupted poll is retried with whatever time is still left.
    if (ready < 0 && interrupted()) continue;
    if (ready <= 0) return false;
    // The wake pipe wins over a ready socket, so a stopping server never starts another read or
    // write.
    if (fds[1].revents != 0) return false;
    return fds[0].revents != 0;
  }
}

// The request line is split at its first and last spaces, so "GET /a b HTTP/1.1" gives the target
// "/a b". With fewer than two spaces only method is set. Header lines follow until the blank line,
// and their values lose leading spaces and tabs. Lines without a colon are skipped.
void parseHead(RecordedRequest& request) {
  const std::size_t lineEnd = request.raw.find("\r\n");
  request.requestLine = request.raw.substr(0, lineEnd);
  const std::size_t firstSpace = request.requestLine.find(' ');
  const std::size_t lastSpace = request.requestLine.rfind(' ');
  request.method = request.requestLine.substr(0, firstSpace);
  if (firstSpace != std::string::npos && lastSpace > firstSpace) {
    request.target = request.requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    request.version = request.requestLine.substr(lastSpace + 1);
  }
  // Without a CRLF the whole raw text has become the request line, and there are no headers to
  // read.
  if (lineEnd == std::string::npos) return;
  std::size_t pos = lineEnd + 2;
  for (;;) {
    const std::size_t end = request.raw.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    const std::string line = request.raw.substr(pos, end - pos);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      request.headers.emplace_back(line.substr(0, colon), value);
    }
    pos = end + 2;
  }
}

std::size_t contentLengthOf(const RecordedRequest& request) {
  auto value = request.header("Content-Length");
  if (!value) return 0;
  try {
    // An unparsable value gives 0 and a large one gives the cap: "abc" gives 0, and "5000000"
    // gives 1048576.
    return std::min<std::size_t>(std::stoul(*value), kMaxRequestBytes);
  } catch (const std::exception&) {
    return 0;
  }
}

// Reads one request head (and a body by its Content-Length).
std::optional<RecordedRequest> readRequest(Socket fd, Socket wakeFd) {
  RecordedRequest request;
  const auto deadline = SteadyClock::now() + kReadLimit;
  std::size_t headEnd = std::string::npos;
  std::size_t wanted = 0;
  char buffer[16 * 1024];
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = request.raw.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        parseHead(request);
        // The head runs up to and including its blank line. For example, a blank line found at 96
        // with Content-Length 10 wants 96 + 4 + 10 = 110 bytes.
        wanted = headEnd + 4 + contentLengthOf(request);
      }
    }
    if (headEnd != std::string::npos && request.raw.size() >= wanted) break;
    // Reading also stops at the cap, even in the middle of a body. Whatever arrived so far is
    // still returned.
    if (request.raw.size() >= kMaxRequestBytes) break;
    if (!waitFor(fd, POLLIN, wakeFd, deadline)) break;
    const long n = receiveSome(fd, buffer, sizeof buffer);
    // Interrupted or would-block reads go back to waiting within the same deadline.
    if (n < 0 && (interrupted() || wouldBlock())) continue;
    if (n <= 0) break;
    request.raw.append(buffer, static_cast<std::size_t>(n));
  }
  // Nothing read means no request, so the caller closes the connection without recording or
  // answering anything.
  if (request.raw.empty()) return std::nullopt;
  // A head that never ended is still parsed from what arrived, so a partial request is recorded
  // too.
  if (headEnd == std::string::npos) parseHead(request);
  return request;
}

// Sends until every byte is out, waiting for POLLOUT within the shared deadline whenever the send
// buffer is full. It returns false on a timeout, a wake-up, a send of zero bytes or any other
// error.
bool sendAll(Socket fd, std::string_view bytes, Socket wakeFd, SteadyClock::time_point deadline) {
  while (!bytes.empty()) {
    const long n = sendSome(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && interrupted()) continue;
    if (n < 0 && wouldBlock()) {
      if (!waitFor(fd, POLLOUT, wakeFd, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

void closeWithReset(Socket fd) {
  // SO_LINGER on with a zero timeout makes the close discard unsent data and send a reset instead
  // of an orderly close.
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  closeSocket(fd);
}

}  // namespace

// With a repeated header the first match wins, compared without regard to case.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

Reply Reply::ok(std::string body, std::string contentType) {
  return withStatus(200, "OK", std::move(body), std::move(contentType));
}

// Builds a reply with a status, a reason and a single Content-Type header; head() adds
// Content-Length and Connection.
Reply Reply::withStatus(int status, std::string reason, std::string body, std::string contentType) {
  Reply reply;
  reply.status = status;
  reply.reason = std::move(reason);
  reply.headers.emplace_back("Content-Type", std::move(contentType));
  reply.body = std::move(body);
  return reply;
}

Reply Reply::notFound() {
  return withStatus(404, "Not Found",
                    "<html><head><title>404 Not Found</title></head>"
                    "<body><h1>Not Found</h1></body></html>\n");
}

Reply Reply::redirect(std::string location, int status) {
  Reply reply = withStatus(status, "Found", "<html><body>Moved</body></html>\n");
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

Reply Reply::reset() {
  Reply reply;
  reply.action = Action::Reset;
  return reply;
}

Reply Reply::neverAnswer() {
  Reply reply;
  reply.action = Action::NeverAnswer;
  return reply;
}

// The raw bytes are sent in place of both head and body, exactly as given.
Reply Reply::raw(std::string bytes) {
  Reply reply;
  reply.rawBytes = std::move(bytes);
  return reply;
}

// Content-Length always gives the full body size, even when closeAfterBodyBytes cuts what is sent,
// so the client sees a truncated body. Every head ends with Connection: close, since each
// connection serves one request.
std::string Reply::head() const {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  if (contentLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

Routes& Routes::on(std::string target, Reply reply) {
  // The fixed reply is copied into a handler that returns it for every request.
  return on(std::move(target), [reply](const RecordedRequest&) { return reply; });
}

Routes& Routes::on(std::string target, Handler handler) {
  // Registering the same target again replaces the earlier handler.
  routes_[std::move(target)] = std::move(handler);
  return *this;
}

Routes& Routes::otherwise(Handler handler) {
  fallback_ = std::move(handler);
  return *this;
}

// Matches the whole target exactly, query string included, so "/q?a=1" does not hit a route for
// "/q". Unmatched targets go to the fallback, or get a 404 when there is none.
Reply Routes::operator()(const RecordedRequest& request) const {
  auto found = routes_.find(request.target);
  if (found != routes_.end()) return found->second(request);
  return fallback_ ? fallback_(request) : Reply::notFound();
}

// ---------------------------------------------------------------------------

struct HttpTestServer::State {
  Socket listenFd = kNoSocket;
  WakePair wake;
  std::uint16_t port = 0;
  std::thread thread;
  // Checked at the top of each accept round; the wake pipe is what actually interrupts a poll that
  // is blocked.
  std::atomic<bool> stopping{false};

  // Guards the handler, the request records and the connection counts, all shared between the test
  // thread and the workers.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Handler handler;
  std::vector<RecordedRequest> requests;
  std::size_t requestCount = 0;
  // When recording is off, requests are still counted but not kept.
  bool recording = true;
  int open = 0;      // connections being served now
  int mostOpen = 0;  // the most at once since the last clearRequests

  // Each connection on a thread of its own, so that slow replies do not hold
  // the others back, as with a real server.
  void run() {
    struct Worker {
      std::thread thread;
      std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers;
    while (!stopping) {
      // Finished threads are joined as new ones come: a benchmark's thousands
      // of requests leave no stacks behind.
      std::erase_if(workers, [](Worker& w) {
        // Only workers that have set done are joined, so the accept thread never blocks on a
        // connection still being served.
        if (!*w.done) return false;
        w.thread.join();
        return true;
      });
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake.readEnd(), POLLIN, 0}};
      // Blocks with no timeout; only a new connection, the wake pipe or an error ends the wait.
      const int ready = pollSockets(fds, 2, -1);
      if (ready < 0 && interrupted()) continue;
      // A poll error or the wake pipe ends the loop, and the workers still running are joined
      // after it.
      if (ready < 0 || fds[1].revents != 0) break;
      const Socket client = acceptNonBlocking(listenFd);
      // A failed accept is skipped, and the loop waits again.
      if (client == kNoSocket) continue;
      {
        std::lock_guard lock(mutex);
        // The count is raised on the accept thread before the worker starts, so mostOpen includes
        // connections whose request has not been read yet.
        mostOpen = std::max(mostOpen, ++open);
      }
      // The flag is shared with the Worker record, so the accept thread can see that a worker
      // finished without blocking on its thread.
      auto done = std::make_shared<std::atomic<bool>>(false);
      workers.push_back(Worker{std::thread([this, client, done] {
                                 serve(client);
                                 {
                                   std::lock_guard lock(mutex);
                                   --open;
                                 }
                                 *done = true;
                               }),
                               done});
    }
    // Workers still reading, delaying, stalling or sending wait on the same wake pipe, which has
    // fired by the time the loop ends.
    for (Worker& worker : workers) worker.thread.join();
  }

  void serve(Socket client) {
    std::optional<RecordedRequest> request = readRequest(client, wake.readEnd());
    if (!request) {
      closeSocket(client);
      return;
    }
    Handler current;
    {
      std::lock_guard lock(mutex);
      // The handler is copied under the lock and called outside it, so a slow handler holds up
      // neither other connections nor setHandler.
      current = handler;
      ++requestCount;
      if (recording) requests.push_back(*request);
    }
    // Notified after the lock is released; waitForRequests rechecks the count under the mutex.
    changed.notify_all();
    // With no handler set, every request gets a 404.
    const Reply reply = current ? current(*request) : Reply::notFound();

    if (reply.delay.count() > 0) {
      // Only the wake pipe can end this wait early.
      pollfd woken{wake.readEnd(), POLLIN, 0};
      // A nonzero result means the wake pipe fired (or poll failed), and the connection is closed
      // without a reply. Zero means the whole delay passed.
      if (pollSockets(&woken, 1, static_cast<int>(reply.delay.count())) != 0) {
        closeSocket(client);
        return;
      }
    }
    switch (reply.action) {
      case Reply::Action::Reset:
        closeWithReset(client);
        return;
      case Reply::Action::NeverAnswer: {
        // Held until the client closes its end or the server stops.
        char sink[4096];
        // Incoming bytes are read and thrown away so that the client's sends never block. The loop
        // ends on end of stream, a read error other than an interruption or would-block, the wake
        // pipe, or an hour with no data.
        while (
            waitFor(client, POLLIN, wake.readEnd(), SteadyClock::now() + std::chrono::hours(1))) {
          const long n = receiveSome(client, sink, sizeof sink);
          if (n == 0 || (n < 0 && !interrupted() && !wouldBlock())) break;
        }
        closeSocket(client);
        return;
      }
      case Reply::Action::Answer:
        break;
    }
    // One deadline covers the head and the body together.
    const auto deadline = SteadyClock::now() + kWriteLimit;
    if (reply.rawBytes) {
      sendAll(client, *reply.rawBytes, wake.readEnd(), deadline);
    } else {
      std::string_view body = reply.body;
      if (reply.closeAfterBodyBytes) body = body.substr(0, *reply.closeAfterBodyBytes);
      // The body is sent only if the whole head went out.
      if (sendAll(client, reply.head(), wake.readEnd(), deadline)) {
        sendAll(client, body, wake.readEnd(), deadline);
      }
    }
    // The sending side is shut down before the close, so the client reads end of stream after the
    // last byte.
    shutdownSending(client);
    closeSocket(client);
  }
};

HttpTestServer::HttpTestServer() : HttpTestServer(Handler()) {}

HttpTestServer::HttpTestServer(Reply reply)
    : HttpTestServer(Handler([reply](const RecordedRequest&) { return reply; })) {}

HttpTestServer::HttpTestServer(Handler handler) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  // listenOnLoopback fills in port before the thread starts, so port() is valid as soon as the
  // constructor returns.
  state_->listenFd = listenOnLoopback(state_->port);
  // The thread keeps its own shared_ptr, so State lives for as long as the thread runs.
  state_->thread = std::thread([state = state_] { state->run(); });
}

HttpTestServer::~HttpTestServer() { stop(); }

void HttpTestServer::stop() {
  // Once the thread has been joined, later calls, including the destructor's, do nothing.
  if (!state_->thread.joinable()) return;
  state_->stopping = true;
  state_->wake.wake();
  // The thread is joined before the listening socket is closed, so the accept loop never polls a
  // closed descriptor.
  state_->thread.join();
  closeSocket(state_->listenFd);
}

std::uint16_t HttpTestServer::port() const { return state_->port; }

std::string HttpTestServer::hostPort() const { return "127.0.0.1:" + std::to_string(port()); }

std::string HttpTestServer::url(std::string_view target) const {
  return "http://" + hostPort() + std::string(target);
}

void HttpTestServer::setReply(Reply reply) {
  setHandler([reply](const RecordedRequest&) { return reply; });
}

void HttpTestServer::setHandler(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

// Returns a copy, so the caller can go through it while workers keep appending.
std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t HttpTestServer::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->requestCount;
}

// Counts requests read since construction or the last clearRequests, recorded or not; false when
// the timeout passes first.
bool HttpTestServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->requestCount >= count; });
}

void HttpTestServer::clearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
  state_->requestCount = 0;
  // mostOpen restarts from the connections open now rather than from zero, so a later peak still
  // includes them.
  state_->mostOpen = state_->open;
}

int HttpTestServer::mostConnectionsAtOnce() const {
  std::lock_guard lock(state_->mutex);
  return state_->mostOpen;
}

void HttpTestServer::setRecording(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->recording = on;
}

std::uint16_t closedLoopbackPort() {
  // Bind an ephemeral port and release it without listening: connecting to it
  // is refused until some other program happens to take it.
  std::uint16_t port = 0;
  // bindLoopback fills in port, and the socket is closed at once.
  closeSocket(bindLoopback(port));
  return port;
}

}  // namespace brindlow::testing
