// A network of two namespaces joined by a slow link, for the network
// benchmark: the packets between the tun devices of the two namespaces are
// held for a fixed delay each way and may be lost, and a tiny DNS server in
// the server's namespace answers for the benchmark's host names. It stands in
// for tc netem, which kernels without the sch_netem module lack.
//
//   netem_relay --client NS --server NS --delay-ms 15 [--loss 0.01]
//               [--blackhole 10.77.0.3] --dns 10.77.0.2 --name market.sim=10.77.0.2 ...
//
// Needs root (setns). Runs until SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stopping = 0;
extern "C" void onStop(int) { stopping = 1; }

[[noreturn]] void die(const std::string& what) {
  std::perror(("netem_relay: " + what).c_str());
  std::exit(1);
}

// Runs `make` inside the named network namespace and comes back.
template <typename Make>
int inNamespace(const std::string& name, Make make) {
  const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  const int target = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (home < 0 || target < 0) die("open namespace " + name);
  if (::setns(target, CLONE_NEWNET) != 0) die("setns " + name);
  const int fd = make();
  if (::setns(home, CLONE_NEWNET) != 0) die("setns back");
  ::close(home);
  ::close(target);
  return fd;
}

int openTun(const std::string& ns) {
  return inNamespace(ns, [&] {
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) die("open /dev/net/tun");
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, "tun0", IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) != 0) die("TUNSETIFF in " + ns);
    return fd;
  });
}

struct Held {
  Clock::time_point due;
  int to;
  std::vector<std::uint8_t> packet;
};

// A DNS answer for one question: A records of the names we know, no record
// for other types of a known name, NXDOMAIN for the rest.
std::vector<std::uint8_t> answerDns(const std::uint8_t* q, std::size_t n,
                                    const std::map<std::string, in_addr>& names) {
  if (n < 12) return {};
  std::size_t at = 12;
  std::string name;
  while (at < n && q[at] != 0) {
    const std::size_t length = q[at++];
    if (at + length > n) return {};
    if (!name.empty()) name += '.';
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>(std::tolower(q[at + i]));
    at += length;
  }
  if (at + 5 > n) return {};
  const std::size_t questionEnd = at + 5;
  const int type = (q[at + 1] << 8) | q[at + 2];
  std::vector<std::uint8_t> reply(q, q + questionEnd);
  reply[2] = 0x81;  // response, recursion desired
  reply[3] = 0x80;  // recursion available, no error
  reply[6] = reply[7] = reply[8] = reply[9] = reply[10] = reply[11] = 0;
  const auto found = names.find(name);
  if (found == names.end()) {
    reply[3] |= 3;  // NXDOMAIN
  } else if (type == 1) {
    reply[7] = 1;
    const std::uint8_t record[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
    reply.insert(reply.end(), std::begin(record), std::end(record));
    const auto* address = reinterpret_cast<const std::uint8_t*>(&found->second);
    reply.insert(reply.end(), address, address + 4);
  }
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  std::string clientNs, serverNs, dnsAddress;
  int delayMs = 15;
  double loss = 0;
  std::vector<in_addr> blackholes;
  std::map<std::string, in_addr> names;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--client") {
      clientNs = value;
    } else if (option == "--server") {
      serverNs = value;
    } else if (option == "--delay-ms") {
      delayMs = std::atoi(value.c_str());
    } else if (option == "--loss") {
      loss = std::atof(value.c_str());
    } else if (option == "--blackhole") {
      in_addr a{};
      inet_pton(AF_INET, value.c_str(), &a);
      blackholes.push_back(a);
    } else if (option == "--dns") {
      dnsAddress = value;
    } else if (option == "--name") {
      const std::size_t equals = value.find('=');
      in_addr a{};
      inet_pton(AF_INET, value.substr(equals + 1).c_str(), &a);
      names[value.substr(0, equals)] = a;
    } else {
      std::fprintf(stderr, "netem_relay: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (clientNs.empty() || serverNs.empty()) {
    std::fprintf(stderr, "netem_relay: --client and --server are required\n");
    return 2;
  }
  const int client = openTun(clientNs);
  const int server = openTun(serverNs);
  int dns = -1;
  if (!dnsAddress.empty()) {
    dns = inNamespace(serverNs, [&] {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(53);
      inet_pton(AF_INET, dnsAddress.c_str(), &address.sin_addr);
      // The address appears once the script configures it; wait for it.
      for (int tries = 0; ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
           ++tries) {
        if (tries > 100) die("bind DNS " + dnsAddress);
        ::usleep(50'000);
      }
      return fd;
    });
  }
  signal(SIGINT, onStop);
  signal(SIGTERM, onStop);
  std::printf("netem_relay: %d ms each way, loss %.3f\n", delayMs, loss);
  std::fflush(stdout);

  std::mt19937 random(12345);
  std::uniform_real_distribution<double> chance(0, 1);
  std::deque<Held> held;  // in order of arrival: every packet waits the same
  std::uint8_t buffer[65536];
  while (!stopping) {
    // To the microsecond: a millisecond rounded up at every hop would add
    // several to each round trip.
    timespec wait{};
    timespec* timeout = nullptr;
    if (!held.empty()) {
      const auto left = std::max(std::chrono::nanoseconds(0),
                                 std::chrono::nanoseconds(held.front().due - Clock::now()));
      wait.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
      wait.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
      timeout = &wait;
    }
    pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {dns, POLLIN, 0}};
    const int ready = ::ppoll(fds, dns >= 0 ? 3 : 2, timeout, nullptr);
    if (ready < 0 && errno != EINTR) die("poll");
    const auto now = Clock::now();
    for (int side = 0; side < 2; ++side) {
      if (ready <= 0 || (fds[side].revents & POLLIN) == 0) continue;
      const ssize_t n = ::read(fds[side].fd, buffer, sizeof buffer);
      if (n < 20) continue;
      in_addr destination{};
      std::memcpy(&destination, buffer + 16, 4);
      bool drop = loss > 0 && chance(random) < loss;
      for (const in_addr& hole : blackholes) drop = drop || hole.s_addr == destination.s_addr;
      if (drop) continue;
      held.push_back({now + std::chrono::milliseconds(delayMs), side == 0 ? server : client,
                      std::vector<std::uint8_t>(buffer, buffer + n)});
    }
    if (dns >= 0 && ready > 0 && (fds[2].revents & POLLIN) != 0) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          ::recvfrom(dns, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n > 0) {
        const std::vector<std::uint8_t> reply =
            answerDns(buffer, static_cast<std::size_t>(n), names);
        if (!reply.empty()) {
          ::sendto(dns, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
      }
    }
    while (!held.empty() && held.front().due <= Clock::now()) {
      [[maybe_unused]] const ssize_t written =
          ::write(held.front().to, held.front().packet.data(), held.front().packet.size());
      held.pop_front();
    }
  }
  return 0;
}
