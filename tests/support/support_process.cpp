/*
 * Starts a program with its arguments and gives its exit status, over CreateProcessW on Windows
 * and over posix_spawn elsewhere. On each platform a start step (start or spawn) and a wait step
 * are joined by runProgram. The capturing overload first makes a pipe and hands its write end to
 * the child as both standard output and error. It then closes its own copy, reads the pipe to its
 * end, and only then waits. A failure to make the pipe or to start the program gives -1 without
 * waiting.
 */
#include "support_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
#endif

namespace brindlow::testing {

#ifdef _WIN32
namespace {

// Two passes: the first call, with a null buffer, returns the length in UTF-16 units, and the
// second fills a string of exactly that size. An empty input gives size 0 and an empty result.
std::wstring wide(const std::string& utf8) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

// One argument quoted the way the C runtime splits a command line: inside
// quotes, backslashes are literal unless they come before a quote.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      // Before a quote, each pending backslash is doubled and one more escapes the quote itself:
      // for a\"b the one backslash becomes three, giving a\\\"b.
      line.append(backslashes * 2 + 1, L'\\');
      backslashes = 0;
    } else {
      line.append(backslashes, L'\\');
      backslashes = 0;
    }
    // Backslashes wait in the counter and are emitted only once the next character shows whether
    // they must be doubled.
    if (c != L'\\') line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Starts the program with its standard output and error on `output` (the
// test's own when null); the process handle, or null.
HANDLE start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             HANDLE output) {
  std::wstring line;
  // The program path is quoted as the first word as well, since the child's runtime takes its
  // argv[0] from this line.
  appendQuoted(line, program.wstring());
  for (const std::string& argument : arguments) {
    line += L' ';
    appendQuoted(line, wide(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    // With STARTF_USESTDHANDLES all three handles come from startup, so standard input has to be
    // passed on explicitly.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION process{};
  // Handles are inherited only when output is given, so that the pipe's write end reaches the
  // child. The line goes through line.data() because CreateProcessW may modify the buffer.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, output != nullptr, 0, nullptr,
                      nullptr, &startup, &process)) {
    return nullptr;
  }
  // Only the process handle is kept, and wait closes it.
  CloseHandle(process.hThread);
  return process.hProcess;
}

int wait(HANDLE process) {
  DWORD status = 0;
  // Waits up to 60 seconds. A timeout, a failed wait or a failed exit-code query all count as not
  // ended.
  const bool ended =
      WaitForSingleObject(process, 60'000) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &status);
  // A program still running at the deadline is killed, and -1 is returned instead of its status.
  if (!ended) TerminateProcess(process, 1);
  CloseHandle(process);
  return ended ? static_cast<int>(status) : -1;
}

}  // namespace

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  HANDLE process = start(program, arguments, nullptr);
  return process != nullptr ? wait(process) : -1;
}

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               std::string& output) {
  output.clear();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return -1;
  // The read end stays in this process only; were it inherited, the child would hold it open too.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  HANDLE process = start(program, arguments, write);
  CloseHandle(write);  // the child's copy is the only writer left
  if (process == nullptr) {
    CloseHandle(read);
    return -1;
  }
  // Drained before the wait, so that a full pipe cannot stall the child.
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
  CloseHandle(read);
  return wait(process);
}
#else
namespace {

int spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
          int output) {
  // argv[0] is the program path. The strings live in args, which argv points into, until after
  // posix_spawn returns.
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : args) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    // After both duplications the original descriptor is closed in the child, which then holds the
    // pipe only through standard output and error.
    posix_spawn_file_actions_addclose(&actions, output);
  }
  pid_t pid = 0;
  // posix_spawn uses the path as given, with no PATH search, and passes this process's environment
  // on. It reports failure through its return value, not errno.
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? -1 : pid;
}

int wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) != pid) {
    // A wait interrupted by a signal is retried; any other failure gives -1.
    if (errno != EINTR) return -1;
  }
  // Only a normal exit gives a status; a child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  const int pid = spawn(program, arguments, -1);
  return pid < 0 ? -1 : wait(pid);
}

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               std::string& output) {
  output.clear();
  int fds[2];
  // O_CLOEXEC keeps both ends out of other spawned programs. In this child, dup2 makes the
  // standard output and error copies without that flag, so they survive the exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const int pid = spawn(program, arguments, fds[1]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  // Drained before the wait, so that a full pipe cannot stall the child.
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  return wait(pid);
}
#endif

}  // namespace brindlow::testing
