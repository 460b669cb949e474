// MarketSimProcess: tools/market-sim as a child process on a free port.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so the child inherits the test's environment.
extern char** environ;
#endif

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support_http_server.h"

namespace brindlow::testing {

namespace {
using SteadyClock = std::chrono::steady_clock;
}  // namespace

// The reader thread captures its own shared_ptr, so the state lives as long as that thread even
// while the owner is being destroyed.
struct MarketSimProcess::State {
#ifdef _WIN32
  HANDLE process = nullptr;
  HANDLE output = nullptr;  // the read end of the child's standard output
  HANDLE input = nullptr;   // the write end of its standard input: closed to stop it
#else
  pid_t pid = -1;
  int output = -1;
#endif
  std::uint16_t port = 0;
  std::thread reader;
  // Set once by stop; later calls return it unchanged.
  std::optional<int> exitStatus;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::string> lines;
  // Bytes after the last newline. A final line with no newline never reaches `lines`.
  std::string partial;
  // Set when the output closes, so waiters stop waiting for lines that cannot come.
  bool ended = false;

  // Reads the child's output until it closes; the first line is the port line.
  void readLines() {
    char buffer[4096];
    for (;;) {
#ifdef _WIN32
      DWORD got = 0;
      if (!::ReadFile(output, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      const auto n = static_cast<long>(got);
#else
      const ssize_t n = ::read(output, buffer, sizeof buffer);
      // A read cut short by a signal is retried. Zero means every write end is closed, usually
      // because the child has exited.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
#endif
      // The lock is held only while parsing, never during the blocking read.
      std::lock_guard lock(mutex);
      partial.append(buffer, static_cast<std::size_t>(n));
      // Windows' C runtime writes a text-mode line end as CR LF.
      for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
        // Strips a CR just before the LF, so "8123\r\n" gives "8123".
        const bool cr = end > 0 && partial[end - 1] == '\r';
        lines.push_back(partial.substr(0, cr ? end - 1 : end));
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
  // "--port 0" comes first so the child picks a free port; the caller's arguments follow it.
  std::vector<std::string> args{binary, "--port", "0"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  start(args);
  // The reader has to run before the wait below, because nothing else drains the pipe.
  state_->reader = std::thread([state = state_] { state->readLines(); });

  std::string first;
  {
    std::unique_lock lock(state_->mutex);
    // Waits at most 10 s for the first line or for the output to close.
    state_->changed.wait_for(lock, std::chrono::seconds(10),
                             [&] { return !state_->lines.empty() || state_->ended; });
    if (!state_->lines.empty()) {
      first = state_->lines.front();
      // The port line is removed, so outputLines holds only the lines after it.
      state_->lines.erase(state_->lines.begin());
    }
  }
  // The port is parsed after the last colon, so a line ending ":8123" gives 8123. std::stoul
  // throws when there are no digits, and that counts as port 0.
  const std::size_t colon = first.rfind(':');
  if (colon != std::string::npos) {
    try {
      state_->port = static_cast<std::uint16_t>(std::stoul(first.substr(colon + 1)));
    } catch (const std::exception&) {
      state_->port = 0;
    }
  }
  if (state_->port == 0) {
    // A throwing constructor skips the destructor, so the child is stopped and the reader joined
    // here.
    stop();
    throw std::runtime_error("market-sim did not report its port; first line: " + first);
  }
}

MarketSimProcess::~MarketSimProcess() { stop(); }

#ifdef _WIN32
namespace {
// One argument quoted the way the C runtime splits a command line.
std::wstring quoted(const std::string& utf8) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring argument(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), argument.data(),
                      size);
  std::wstring line = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  return line + L"\"";
}
}  // namespace

void MarketSimProcess::start(const std::vector<std::string>& args) {
  // The pipes are created inheritable so the child can receive its ends; the parent's ends are
  // then excluded.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
  if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !::CreatePipe(&inRead, &inWrite, &inherit, 0)) {
    throw std::runtime_error("pipe failed");
  }
  // Only the child's ends are inherited.
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  std::wstring line;
  for (const std::string& arg : args) line += (line.empty() ? L"" : L" ") + quoted(arg);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // Handles are inherited, and standard error is shared with the test process.
  const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  ::CloseHandle(outWrite);
  ::CloseHandle(inRead);
  // The child's pipe ends were closed above whether or not the start succeeded.
  if (!started) {
    ::CloseHandle(outRead);
    ::CloseHandle(inWrite);
    throw std::runtime_error("cannot start " + args.front());
  }
  ::CloseHandle(process.hThread);
  state_->process = process.hProcess;
  state_->output = outRead;
  state_->input = inWrite;
}

// Windows has no signals to send: the end of its standard input asks the
// simulator to stop. `signal` only chooses nothing here.
int MarketSimProcess::stop(int) {
  if (state_->exitStatus) return *state_->exitStatus;
  ::CloseHandle(state_->input);
  DWORD status = 0;
  // After 10 s the process is terminated with exit code 137.
  if (::WaitForSingleObject(state_->process, 10'000) != WAIT_OBJECT_0) {
    ::TerminateProcess(state_->process, 128 + 9);  // as if killed
    ::WaitForSingleObject(state_->process, INFINITE);
  }
  ::GetExitCodeProcess(state_->process, &status);
  // Joined only after the process is gone, when its output pipe has closed.
  if (state_->reader.joinable()) state_->reader.join();
  ::CloseHandle(state_->output);
  ::CloseHandle(state_->process);
  state_->exitStatus = static_cast<int>(status);
  return *state_->exitStatus;
}
#else
void MarketSimProcess::start(const std::vector<std::string>& args) {
  int pipeFds[2];
  // O_CLOEXEC keeps both ends out of the child; dup2 gives it a copy of the write end, as its
  // standard output, that does not carry the flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // argv needs mutable char pointers, so the strings are copied.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  // posix_spawn returns an error number instead of setting errno.
  const int spawned = ::posix_spawn(&state_->pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    throw std::runtime_error("cannot start " + args.front() + ": " + std::strerror(spawned));
  }
  state_->output = pipeFds[0];
}

int MarketSimProcess::stop(int signal) {
  if (state_->exitStatus) return *state_->exitStatus;
  ::kill(state_->pid, signal);
  int status = 0;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  pid_t done = 0;
  // Polls every 10 ms for up to 10 s without blocking.
  while ((done = ::waitpid(state_->pid, &status, WNOHANG)) == 0 && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still running at the deadline: SIGKILL, then a blocking wait.
  if (done == 0) {
    ::kill(state_->pid, SIGKILL);
    ::waitpid(state_->pid, &status, 0);
  }
  // Joined before the descriptor is closed, so the reader never reads a closed fd.
  if (state_->reader.joinable()) state_->reader.join();
  ::close(state_->output);
  // A child killed by SIGTERM (15) gives 143.
  state_->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return *state_->exitStatus;
}
#endif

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
  // The predicate also ends the wait when output closes; the second test then returns false if too
  // few lines arrived.
  return state_->changed.wait_for(lock, timeout, [&] {
    return state_->lines.size() >= count || state_->ended;
  }) && state_->lines.size() >= count;
}

}  // namespace brindlow::testing
