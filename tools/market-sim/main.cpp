// market-sim: a simulated quote and chart service (both quote sources) on a
// loopback port, for demos and end-to-end tests without the internet. See
// README.md.

#ifdef _WIN32
// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>

#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "sim_market.h"
#include "sim_server.h"

namespace {

#ifdef _WIN32
// Windows has no signals to send: Ctrl+C, Ctrl+Break and closing the console
// stop the service, and so does the end of its standard input, which is how
// a parent program (the tests) asks it to stop.
brindlow::sim::Socket stopPair[2] = {brindlow::sim::kNoSocket, brindlow::sim::kNoSocket};

// The byte written to stopPair[1] arrives at stopPair[0], the end that stopSource hands to
// server.run.
void requestStop() {
  const char byte = 1;
  brindlow::sim::sendSome(stopPair[1], &byte, 1);
}

// Returning TRUE marks the event as handled, so the default handler, which would end the process
// at once, is not called for Ctrl+C.
BOOL WINAPI onConsoleEvent(DWORD) {
  requestStop();
  return TRUE;
}

// The stdin watcher starts only when standard input is a pipe; it reads and throws away data until
// ReadFile fails or returns zero bytes, which is end of input, and then requests a stop.
bool watchForStop() {
  if (!brindlow::sim::startSockets() || !brindlow::sim::socketPair(stopPair)) return false;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  // A console or a missing stdin is not watched, so an interactive run stops only through console
  // events.
  if (input != nullptr && input != INVALID_HANDLE_VALUE && ::GetFileType(input) == FILE_TYPE_PIPE) {
    ::CloseHandle(::CreateThread(
        nullptr, 0,
        [](LPVOID handle) -> DWORD {
          char buffer[256];
          DWORD got = 0;
          while (::ReadFile(static_cast<HANDLE>(handle), buffer, sizeof buffer, &got, nullptr) &&
                 got > 0) {
          }
          requestStop();
          return 0;
        },
        input, 0, nullptr));
  }
  // Success depends only on the socket pair; having no stdin watcher is not a failure.
  return true;
}

brindlow::sim::Socket stopSource() { return stopPair[0]; }
#else
// A self-pipe: the signal handler writes to stopPipe[1], and stopPipe[0] is the end passed to
// server.run.
int stopPipe[2] = {-1, -1};

// Only write, which is async-signal-safe, is called here; its result is discarded because a
// handler can do nothing about it.
extern "C" void onStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

// O_CLOEXEC keeps the pipe out of any child process. SIGINT and SIGTERM write to the pipe, and
// SIGPIPE is ignored so that writing to a connection the peer has closed returns an error instead
// of ending the process.
bool watchForStop() {
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) return false;
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGINT, &stop, nullptr);
  ::sigaction(SIGTERM, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}

int stopSource() { return stopPipe[0]; }
#endif

const char* kUsage =
    "usage: market-sim --port N [options]\n"
    "  --port N            loopback port to listen on (0: any free port)\n"
    "  --address A         the IPv4 address to listen on instead of 127.0.0.1\n"
    "  --seed S            seed of the simulated day (default 1)\n"
    "  --time HH:MM:SS     a fixed clock time instead of the local clock\n"
    "  --date YYYY-MM-DD   a fixed date for the records instead of today\n"
    "  --always-open       the session repeats over the whole day (demos out of hours)\n"
    "  --delay-ms N        wait N ms before every answer\n"
    "  --fault-404         answer every request with a 404 page\n"
    "  --cut-short         end bodies early (quotes before their closing mark)\n"
    "  --reset             reset every connection instead of answering\n"
    "  --d-field           append the late-day 34th field \"D|...\" to records\n"
    "  --reject CODES      comma-separated codes whose record is always malformed\n"
    "  --slow CODES        comma-separated codes whose quotes wait --slow-ms (2000) first\n"
    "  --slow-ms N         how long the slow codes' quotes wait\n"
    "  --require-referer   answer quotes without the service's referrer with 403\n"
    "  --first-source-403  answer every /list= with 403 \"Kinsoku jikou desu!\"\n"
    "  --first-source-failed  answer every /list= with 200 \"FAILED\"\n"
    "  --second-source-down   answer every /q= with 503\n"
    "  --utf8              answer quotes in UTF-8 with \"Content-Type: text/html; "
    "charset=utf-8\"\n";

// The whole text must be a base-10 number inside [min, max]: "70000" fails for --port's 65535,
// "12x" fails at *end, and errno catches values beyond long; strtol still accepts leading spaces
// and a '+' sign.
bool parseNumber(const std::string& text, long min, long max, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < min || value > max) return false;
  out = value;
  return true;
}

// The %c catches trailing text: "09:30:00x" gives 4 conversions and is rejected, and "09:30:00"
// gives 9*3600 + 30*60 = 34200 seconds.
bool parseClock(const std::string& text, int& seconds) {
  int h = 0, m = 0, s = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail) != 3) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

// Requiring 10 characters forces the widths: "2024-2-011" scans 2024, 2 and 01, then %c reads the
// last '1', so 4 conversions reject it; only month 1 to 12 and day 1 to 31 are checked.
bool parseDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  return std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 && text.size() == 10 &&
         m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// Exits with 2, as for any command line that makes no sense, and prints the full usage after the
// message.
int usageError(const std::string& message) {
  std::cerr << "market-sim: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brindlow::sim;
  std::vector<std::string> args(argv + 1, argv + argc);
  // -1 marks that --port was not given, which is tested after the loop, since 0 is a valid choice
  // meaning any free port.
  long port = -1;
  std::string address = "127.0.0.1";
  long seed = 1;
  ClockSettings clock;
  Faults faults;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the option's value, so the loop does not read the value as an option;
    // returns false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    long number = 0;
    int seconds = 0;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--port") {
      // The 0 to 65535 range makes the cast to std::uint16_t in listen lossless.
      if (!value(v) || !parseNumber(v, 0, 65535, port)) return usageError("bad --port");
    } else if (arg == "--address") {
      if (!value(address)) return usageError("bad --address");
    } else if (arg == "--seed") {
      if (!value(v) || !parseNumber(v, 0, 2147483647L, seed)) return usageError("bad --seed");
    } else if (arg == "--time") {
      if (!value(v) || !parseClock(v, seconds)) return usageError("bad --time, want HH:MM:SS");
      clock.fixedSecondsOfDay = seconds;
    } else if (arg == "--date") {
      if (!value(v) || !parseDate(v)) return usageError("bad --date, want YYYY-MM-DD");
      clock.fixedDate = v;
    } else if (arg == "--always-open") {
      clock.alwaysOpen = true;
    } else if (arg == "--delay-ms") {
      if (!value(v) || !parseNumber(v, 0, 600000, number)) return usageError("bad --delay-ms");
      faults.delayMs = static_cast<int>(number);
    } else if (arg == "--fault-404") {
      faults.notFound = true;
    } else if (arg == "--cut-short") {
      faults.cutShort = true;
    } else if (arg == "--reset") {
      faults.reset = true;
    } else if (arg == "--d-field") {
      faults.postCloseField = true;
    } else if (arg == "--require-referer") {
      faults.requireReferer = true;
    } else if (arg == "--first-source-403") {
      faults.firstSource403 = true;
    } else if (arg == "--first-source-failed") {
      faults.firstSourceFailed = true;
    } else if (arg == "--second-source-down") {
      faults.secondSourceDown = true;
    } else if (arg == "--utf8") {
      faults.utf8 = true;
    } else if (arg == "--reject") {
      // The text is passed to Faults::apply as key=value, and apply alone decides whether the
      // codes or the number are accepted.
      if (!value(v) || !faults.apply("reject=" + v)) return usageError("bad --reject");
    } else if (arg == "--slow") {
      if (!value(v) || !faults.apply("slow=" + v)) return usageError("bad --slow");
    } else if (arg == "--slow-ms") {
      if (!value(v) || !faults.apply("slow-ms=" + v)) return usageError("bad --slow-ms");
    } else {
      return usageError("unknown option " + arg);
    }
  }
  if (port < 0) return usageError("--port is required");

  // The stop channel is set up before listening, so a signal or console event during startup is
  // not lost.
  if (!watchForStop()) {
    std::perror("market-sim: pipe");
    return 1;
  }

  const SimulatedMarket market(static_cast<std::uint64_t>(seed));
  SimServer server(market, clock, faults, std::cout);
  // An empty string means listening succeeded; otherwise it holds the reason.
  const std::string error = server.listen(static_cast<std::uint16_t>(port), address);
  if (!error.empty()) {
    std::cerr << "market-sim: cannot listen on " << address << ":" << port << ": " << error << "\n";
    return 1;
  }
  // server.port() gives the port actually bound, which differs from port when it was 0; endl
  // flushes, so a parent reading standard output sees this line at once.
  std::cout << "market-sim listening on " << address << ":" << server.port() << std::endl;
  server.run(stopSource());
  return 0;
}
