// MarketSimProcess: tools/market-sim as a child process on a free port.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support_http_server.h"

extern char** environ;

namespace brindlow::testing {

namespace {
using SteadyClock = std::chrono::steady_clock;
}  // namespace

struct MarketSimProcess::State {
  pid_t pid = -1;
  int output = -1;
  std::uint16_t port = 0;
  std::thread reader;
  std::optional<int> exitStatus;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::string> lines;
  std::string partial;
  bool ended = false;

  // Reads the child's output until it closes; the first line is the port line.
  void readLines() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(output, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(mutex);
      partial.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
        lines.push_back(partial.substr(0, end));
        partial.erase(0, end + 1);
      }
      changed.notify_all();
    }
    std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
  }
};

MarketSimProcess::MarketSimProcess(const std::string& binary,
                                   const std::vector<std::string>& arguments)
    : state_(std::make_shared<State>()) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args{binary, "--port", "0"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  const int spawned =
      ::posix_spawn(&state_->pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    throw std::runtime_error("cannot start " + binary + ": " + std::strerror(spawned));
  }
  state_->output = pipeFds[0];
  state_->reader = std::thread([state = state_] { state->readLines(); });

  std::string first;
  {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::seconds(10),
                             [&] { return !state_->lines.empty() || state_->ended; });
    if (!state_->lines.empty()) {
      first = state_->lines.front();
      state_->lines.erase(state_->lines.begin());
    }
  }
  const std::size_t colon = first.rfind(':');
  if (colon != std::string::npos) {
    try {
      state_->port = static_cast<std::uint16_t>(std::stoul(first.substr(colon + 1)));
    } catch (const std::exception&) {
      state_->port = 0;
    }
  }
  if (state_->port == 0) {
    stop();
    throw std::runtime_error("market-sim did not report its port; first line: " + first);
  }
}

MarketSimProcess::~MarketSimProcess() { stop(); }

int MarketSimProcess::stop(int signal) {
  if (state_->exitStatus) return *state_->exitStatus;
  ::kill(state_->pid, signal);
  int status = 0;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  pid_t done = 0;
  while ((done = ::waitpid(state_->pid, &status, WNOHANG)) == 0 && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    ::kill(state_->pid, SIGKILL);
    ::waitpid(state_->pid, &status, 0);
  }
  if (state_->reader.joinable()) state_->reader.join();
  ::close(state_->output);
  state_->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return *state_->exitStatus;
}

std::uint16_t MarketSimProcess::port() const { return state_->port; }

std::string MarketSimProcess::hostPort() const { return "127.0.0.1:" + std::to_string(port()); }

std::string MarketSimProcess::url(std::string_view target) const {
  return "http://" + hostPort() + std::string(target);
}

std::vector<std::string> MarketSimProcess::outputLines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

bool MarketSimProcess::waitForOutputLines(std::size_t count,
                                          std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] {
    return state_->lines.size() >= count || state_->ended;
  }) && state_->lines.size() >= count;
}

}  // namespace brindlow::testing
