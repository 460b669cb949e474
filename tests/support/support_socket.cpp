/*
 * Wraps the few TCP calls the test servers use, over POSIX sockets and Winsock alike. Callers see
 * one Socket type, with kNoSocket for failure. The sockets made here, through newSocket or accept,
 * are kept out of child processes, and on Windows newSocket starts Winsock first. bindLoopback and
 * listenOnLoopback ask for port 0 and report the port the system chose. WakePair builds a
 * connected loopback pair through a short-lived listener, so that one thread can wake another that
 * is blocked in pollSockets.
 */
#include "support_socket.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <stdexcept>

namespace brindlow::testing {

namespace {

#ifdef _WIN32
// Winsock is started once for the process and left running.
void startWinsock() {
  // The lambda runs once, on the first call, as a function-local static. A failed start is
  // remembered, so every later call throws again.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}
#else
void startWinsock() {}
#endif

// Address and port are stored in network byte order; port 0 lets bind pick an ephemeral port.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

Socket newSocket() {
  startWinsock();
#ifdef _WIN32
  // Not inherited by child processes (the market simulator among them).
  const Socket socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
#else
  // SOCK_CLOEXEC keeps the socket out of programs the tests start.
  const Socket socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
  if (socket == kNoSocket) throw std::runtime_error("socket failed");
  return socket;
}

// Reads the current status flags first, so that adding O_NONBLOCK keeps the others.
void setNonBlocking(Socket socket) {
#ifdef _WIN32
  u_long on = 1;
  ::ioctlsocket(socket, FIONBIO, &on);
#else
  ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
#endif
}

}  // namespace

int pollSockets(pollfd* fds, std::size_t count, int timeoutMs) {
#ifdef _WIN32
  return ::WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
#else
  return ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
#endif
}

// Reads the thread's last error, so it must run right after the failing call, before any other
// call can overwrite it.
bool interrupted() {
#ifdef _WIN32
  return ::WSAGetLastError() == WSAEINTR;
#else
  return errno == EINTR;
#endif
}

bool wouldBlock() {
#ifdef _WIN32
  return ::WSAGetLastError() == WSAEWOULDBLOCK;
#else
  // EAGAIN and EWOULDBLOCK may be distinct values, so both are checked.
  return errno == EAGAIN || errno == EWOULDBLOCK;
#endif
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
#ifdef _WIN32
  return ::recv(socket, buffer, static_cast<int>(size), 0);
#else
  return static_cast<long>(::recv(socket, buffer, size, 0));
#endif
}

long sendSome(Socket socket, const char* bytes, std::size_t size) {
#ifdef _WIN32
  return ::send(socket, bytes, static_cast<int>(size), 0);
#else
  // With MSG_NOSIGNAL, a send to a closed peer fails with EPIPE.
  return static_cast<long>(::send(socket, bytes, size, MSG_NOSIGNAL));
#endif
}

void shutdownSending(Socket socket) {
#ifdef _WIN32
  ::shutdown(socket, SD_SEND);
#else
  ::shutdown(socket, SHUT_WR);
#endif
}

void closeSocket(Socket socket) {
  // kNoSocket is accepted, so cleanup can close both ends of a half-built pair without checking
  // them.
  if (socket == kNoSocket) return;
#ifdef _WIN32
  ::closesocket(socket);
#else
  ::close(socket);
#endif
}

Socket bindLoopback(std::uint16_t& port) {
  const Socket socket = newSocket();
  sockaddr_in address = loopback(0);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closeSocket(socket);
    throw std::runtime_error("bind on 127.0.0.1 failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  // getsockname has filled in the port the system assigned for port 0, in network order.
  port = ntohs(address.sin_port);
  return socket;
}

Socket listenOnLoopback(std::uint16_t& port, int backlog) {
  const Socket socket = bindLoopback(port);
  if (::listen(socket, backlog) != 0) {
    closeSocket(socket);
    throw std::runtime_error("listen on 127.0.0.1 failed");
  }
  return socket;
}

Socket acceptNonBlocking(Socket listener) {
#ifdef _WIN32
  // On Windows accept gives no flags, so inheritance is turned off and non-blocking mode is set in
  // separate steps.
  const Socket client = ::accept(listener, nullptr, nullptr);
  if (client != kNoSocket) {
    ::SetHandleInformation(reinterpret_cast<HANDLE>(client), HANDLE_FLAG_INHERIT, 0);
    setNonBlocking(client);
  }
  return client;
#else
  // accept4 sets both flags at once. Any failure, including no pending connection, gives
  // kNoSocket.
  const Socket client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  return client < 0 ? kNoSocket : client;
#endif
}

Socket connectWithoutWaiting(std::uint16_t port) {
  const Socket socket = newSocket();
  setNonBlocking(socket);
  sockaddr_in address = loopback(port);
  ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return socket;
}

// A pipe cannot be polled together with sockets on Windows: a connected pair
// of loopback sockets serves on both.
WakePair::WakePair() {
  std::uint16_t port = 0;
  // A backlog of 1 is enough, since only write_ connects. The blocking connect completes against
  // the listen queue before accept runs, so one thread can do both.
  const Socket listener = listenOnLoopback(port, 1);
  write_ = newSocket();
  sockaddr_in address = loopback(port);
  if (::connect(write_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closeSocket(listener);
    closeSocket(write_);
    throw std::runtime_error("connect on 127.0.0.1 failed");
  }
#ifdef _WIN32
  read_ = ::accept(listener, nullptr, nullptr);
  if (read_ != kNoSocket) {
    ::SetHandleInformation(reinterpret_cast<HANDLE>(read_), HANDLE_FLAG_INHERIT, 0);
  }
#else
  read_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (read_ < 0) read_ = kNoSocket;
#endif
  // The listener serves this one accept only and is closed whether it succeeded or not.
  closeSocket(listener);
  if (read_ == kNoSocket) {
    closeSocket(write_);
    throw std::runtime_error("accept on 127.0.0.1 failed");
  }
}

WakePair::~WakePair() {
  closeSocket(read_);
  closeSocket(write_);
}

void WakePair::wake() {
  // Any single byte makes the read end readable; its value carries no meaning.
  const char byte = 1;
  sendSome(write_, &byte, 1);
}

}  // namespace brindlow::testing
