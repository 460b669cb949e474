/*
 * Gives the simulator one set of inline socket calls, with a Winsock branch and a POSIX branch
 * chosen by _WIN32. Both branches define the Socket type, the kNoSocket sentinel and the same
 * function names, so callers compile unchanged on either platform. Errors are read through
 * interrupted() and wouldBlock(), and every new socket is kept from being inherited by child
 * processes.
 */
#pragma once
// The socket calls of the simulator on POSIX sockets and on Winsock alike.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstddef>

namespace brindlow::sim {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;

inline bool startSockets() {
  // Asks for Winsock 2.2. On Windows this must succeed before any other call here; the POSIX
  // version needs no setup and always returns true.
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
inline int pollSockets(pollfd* fds, std::size_t n, int timeoutMs) {
  return ::WSAPoll(fds, static_cast<ULONG>(n), timeoutMs);
}
// Both tests read the thread's last error, so call them right after the failing call, before
// anything else can overwrite it.
inline bool interrupted() { return ::WSAGetLastError() == WSAEINTR; }
inline bool wouldBlock() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }
inline Socket newSocket() {
  return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}
// Accepted connections do not block (sends wait in poll instead).
inline Socket acceptConnection(Socket listener) {
  const Socket s = ::accept(listener, nullptr, nullptr);
  if (s == kNoSocket) return s;
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  // FIONBIO with 1 makes the accepted socket non-blocking.
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
  return s;
}
inline long receiveSome(Socket s, char* buffer, std::size_t size) {
  return ::recv(s, buffer, static_cast<int>(size), 0);
}
inline long sendSome(Socket s, const char* data, std::size_t size) {
  return ::send(s, data, static_cast<int>(size), 0);
}
inline void shutdownSending(Socket s) { ::shutdown(s, SD_SEND); }
inline void closeSocket(Socket s) { ::closesocket(s); }

// A connected pair of loopback sockets: Windows cannot poll a pipe together
// with sockets. False when it cannot be made.
inline bool socketPair(Socket pair[2]) {
  const Socket listener = newSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one; getsockname then writes it back into
  // address, which the connect below uses.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // An int rather than socklen_t, because the Winsock getsockname takes an int pointer.
  int length = sizeof address;
  bool made = listener != kNoSocket &&
              ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(listener, 1) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  pair[1] = made ? newSocket() : kNoSocket;
  made = made && pair[1] != kNoSocket &&
         ::connect(pair[1], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  pair[0] = made ? ::accept(listener, nullptr, nullptr) : kNoSocket;
  if (listener != kNoSocket) closeSocket(listener);
  // Only pair[0] is checked for success; the listener is closed whether or not the pair was made.
  return pair[0] != kNoSocket;
}
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;

inline bool startSockets() { return true; }
inline int pollSockets(pollfd* fds, std::size_t n, int timeoutMs) {
  return ::poll(fds, static_cast<nfds_t>(n), timeoutMs);
}
inline bool interrupted() { return errno == EINTR; }
inline bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
inline Socket newSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline Socket acceptConnection(Socket listener) {
  // Accepted sockets stay blocking here; sendSome gets non-blocking sends from MSG_DONTWAIT
  // instead.
  const Socket s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  return s < 0 ? kNoSocket : s;
}
inline long receiveSome(Socket s, char* buffer, std::size_t size) {
  return static_cast<long>(::recv(s, buffer, size, 0));
}
inline long sendSome(Socket s, const char* data, std::size_t size) {
  // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
  return static_cast<long>(::send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}
inline void shutdownSending(Socket s) { ::shutdown(s, SHUT_WR); }
inline void closeSocket(Socket s) { ::close(s); }
#endif

}  // namespace brindlow::sim
