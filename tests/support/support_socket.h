#pragma once
// The few socket calls the test servers need, on POSIX sockets and on
// Winsock alike: TCP on 127.0.0.1 only.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstdint>

namespace brindlow::testing {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

// poll() over sockets; -1 waits without end.
int pollSockets(pollfd* fds, std::size_t count, int timeoutMs);
// Whether the last failed call was interrupted by a signal, or would block.
bool interrupted();
bool wouldBlock();

// recv and send: the bytes moved, 0 at the peer's end, -1 on failure. send
// never raises SIGPIPE.
long receiveSome(Socket socket, char* buffer, std::size_t size);
long sendSome(Socket socket, const char* bytes, std::size_t size);
void shutdownSending(Socket socket);
void closeSocket(Socket socket);

// A socket bound to 127.0.0.1 on an ephemeral port (told in `port`), not
// listening; throws when that fails.
Socket bindLoopback(std::uint16_t& port);
// A listening socket on 127.0.0.1, its ephemeral port told in `port`.
Socket listenOnLoopback(std::uint16_t& port, int backlog = 64);
// The next connection, non-blocking, or kNoSocket.
Socket acceptNonBlocking(Socket listener);
// Starts connecting to 127.0.0.1:port without waiting for the handshake.
Socket connectWithoutWaiting(std::uint16_t port);

// Wakes a thread that polls: its read end becomes readable once wake() ran.
class WakePair {
 public:
  WakePair();
  ~WakePair();
  WakePair(const WakePair&) = delete;
  WakePair& operator=(const WakePair&) = delete;

  Socket readEnd() const { return read_; }
  void wake();

 private:
  Socket read_ = kNoSocket;
  Socket write_ = kNoSocket;
};

}  // namespace brindlow::testing
