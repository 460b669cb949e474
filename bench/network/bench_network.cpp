// The program's fetches on a slow network, against the blocking designs they
// replace, in the same run. Started by bench/network/run.sh inside a network
// namespace whose link to market-sim holds every packet (a 30 ms round trip);
// the services are reached by host name through a resolver.
//
// Three designs, so that each gain is credited to the change that made it:
//   blocking  one fetch after another on the GUI thread, a new handle, name
//             lookup and connection each (the first design);
//   cached    the same with libcurl's shared DNS cache and CURLOPT_QUICK_EXIT
//             (a name looked up once a cache time, on the fetch's own path);
//   async     the program as it is: fetches in the event loop, names from the
//             host cache, refreshed in the background.
//
//   bench_network monitor --rows N --seconds S --design D
//   bench_network charts --design D [--runs R]
//   bench_network passes --rows N --passes P --design D
//   bench_network lookup --design D   (one quote, timed)
//   bench_network soak --rows N --seconds S --dns-cache-seconds C --design D
//       (passes one after another for S seconds with every cache of names
//        holding an answer C seconds instead of 60: S / C simulated minutes
//        of lookups)
//
// Prints one "key=value" line per measurement for run.sh to tabulate.
#include <curl/curl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window_events.h"
#include "charts/chart_grid_window.h"
#include "monitor/monitoring.h"
#include "quotes/host_cache.h"
#include "quotes/http.h"
#include "quotes/market.h"
#include "quotes/quote_fetch.h"
#include "quotes/quote_record.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/qt_text.h"
#include "shell/values/codepage.h"

namespace {

using namespace brindlow;

// The shares market-sim knows, with their exchanges.
const char* const kCodes[] = {"600000", "600028", "600036", "600276", "600519", "600900",
                              "601166", "601288", "601318", "601398", "601857", "601988",
                              "000001", "000002", "000333", "000651", "000725", "000858",
                              "002304", "002415", "002594", "300059", "300750"};

void fillGrid(WatchListGrid& grid, int rows) {
  for (int r = 0; r < rows; ++r) {
    const Text code = kCodes[static_cast<std::size_t>(r) % std::size(kCodes)];
    const Integer row = grid.appendRow(std::to_string(r + 1), r + 1);
    grid.setCellText(row, kColumnCode, code);
    grid.setCellText(row, kColumnName, gbk("股份"));
    grid.setCellText(row, kColumnWatched, "1");
    grid.setCellText(row, kColumnExchange, resolveMarket(code)->exchangeName);
  }
}

// How long libcurl's DNS cache (the cached design) and the host cache (the
// async design) keep an answer.
long dnsCacheSeconds = 60;

// A GET as the blocking designs made it: a handle of its own, so a
// connection every time, and a name lookup every time unless `cached`.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<Bytes*>(body)->insert(static_cast<Bytes*>(body)->end(), data, data + size * count);
  return size * count;
}

CURLSH* dnsShare() {
  static CURLSH* const share = [] {
    CURLSH* s = curl_share_init();
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    return s;
  }();
  return share;
}

Bytes blockingGet(const Text& url, const char* referer, bool cached) {
  const std::size_t split = url.find('/', url.find("://") + 3);
  const Text origin = url.substr(0, split) + "/";
  const Text target = url.substr(split);
  Bytes body;
  CURL* h = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
  curl_easy_setopt(h, CURLOPT_URL, origin.c_str());
  curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, target.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  if (referer != nullptr) curl_easy_setopt(h, CURLOPT_REFERER, referer);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 15000L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (cached) {
    curl_easy_setopt(h, CURLOPT_SHARE, dnsShare());
    curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, dnsCacheSeconds);
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  }
  curl_easy_perform(h);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return body;
}

// The blocking pass: one request after another on the GUI thread. False when
// a quote was rejected (the pass ends there).
bool blockingPass(WatchListGrid& grid, bool cached) {
  Text prefix;
  for (Integer r = 0; r < grid.rowCount(); ++r) {
    prefix = prefixForExchange(grid.cellText(r, kColumnExchange), prefix);
    const auto record = parseQuoteRecord(
        blockingGet(quoteUrl(prefix, grid.cellText(r, kColumnCode)), kQuoteReferer, cached));
    if (!record) return false;
    grid.setCellText(r, kColumnPrice, (*record)[3]);
  }
  return true;
}

// How late the event loop answers: a 10 ms heartbeat whose delays of more
// than 100 ms count as time the window did not respond, the one still open
// when the run is measured included (a pass that runs past the end).
class Heartbeat {
 public:
  Heartbeat() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 gap = clock_.restart();
      if (gap - kPeriod > 100) frozenMs_ += gap - kPeriod;
    });
    clock_.start();
    total_.start();
    timer_.start(kPeriod);
  }
  double unresponsiveShare() const {
    const qint64 open = clock_.elapsed() - kPeriod;
    const qint64 frozen = frozenMs_ + (open > 100 ? open : 0);
    return static_cast<double>(frozen) / static_cast<double>(std::max<qint64>(1, total_.elapsed()));
  }

 private:
  static constexpr int kPeriod = 10;
  QTimer timer_;
  QElapsedTimer clock_;
  QElapsedTimer total_;
  qint64 frozenMs_ = 0;
};

void runFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Options {
  std::string phase;
  std::string design = "async";
  int rows = 50;
  int seconds = 40;
  int runs = 5;
  int passes = 15;
  long dnsCacheSeconds = 60;
};

int monitor(const Options& o) {
  MainWindow* window = createMainWindow();
  fillGrid(*window->超级列表框_总数据列表, o.rows);
  setText(*window->编辑框_监控涨跌幅, "0");
  std::vector<double> passMs;
  int rejected = 0;
  setMessageBoxHandler([&](const ShownMessage&) { ++rejected; });

  Heartbeat heartbeat;
  QTimer blockingTimer;
  if (o.design == "async") {
    QElapsedTimer pass;
    Monitoring& monitoring = Monitoring::of(*window);
    QObject::connect(&monitoring, &Monitoring::passStarted, [&] { pass.start(); });
    QObject::connect(&monitoring, &Monitoring::passEnded,
                     [&] { passMs.push_back(static_cast<double>(pass.elapsed())); });
    setText(*window->编辑框_监控间隔, "5");
    toggleMonitoring(*window);
  } else {
    QObject::connect(&blockingTimer, &QTimer::timeout, [&] {
      QElapsedTimer pass;
      pass.start();
      if (!blockingPass(*window->超级列表框_总数据列表, o.design == "cached")) ++rejected;
      passMs.push_back(static_cast<double>(pass.elapsed()));
    });
    blockingTimer.start(5000);
  }
  runFor(o.seconds * 1000);
  std::printf("monitor design=%s rows=%d unresponsive=%.4f pass_ms=%.0f passes=%zu rejected=%d\n",
              o.design.c_str(), o.rows, heartbeat.unresponsiveShare(), median(passMs),
              passMs.size(), rejected);
  delete window;
  return 0;
}

int charts(const Options& o) {
  WatchListGrid grid;
  fillGrid(grid, 12);
  std::vector<double> refreshMs;
  std::vector<double> blanks;
  for (int run = 0; run < o.runs; ++run) {
    QElapsedTimer clock;
    clock.start();
    int blank = 0;
    if (o.design == "async") {
      ChartGridWindow window(grid);
      QEventLoop loop;
      QObject::connect(&window, &ChartGridWindow::refreshEnded, &loop, &QEventLoop::quit);
      window.refreshCharts();
      loop.exec();
      for (int k = 1; k <= 12; ++k) blank += canvasPicture(*window.chart(k)).empty();
    } else {
      Text prefix;
      for (Integer r = 0; r < 12; ++r) {
        prefix = prefixForExchange(grid.cellText(r, kColumnExchange), prefix);
        blank += blockingGet(chartUrl(prefix, grid.cellText(r, kColumnCode)), nullptr,
                             o.design == "cached")
                     .empty();
      }
    }
    refreshMs.push_back(static_cast<double>(clock.elapsed()));
    blanks.push_back(blank);
  }
  std::printf("charts design=%s refresh_ms=%.0f blank=%.0f\n", o.design.c_str(), median(refreshMs),
              median(blanks));
  return 0;
}

// One pass of the design; false when it ended in a rejected quote.
bool onePass(MainWindow& window, const std::string& design, int& rejected) {
  if (design == "async") {
    const int before = rejected;
    QEventLoop loop;
    QObject::connect(&Monitoring::of(window), &Monitoring::passEnded, &loop, &QEventLoop::quit);
    runMonitoringPass(window);
    loop.exec();
    return rejected == before;
  }
  if (blockingPass(*window.超级列表框_总数据列表, design == "cached")) return true;
  ++rejected;
  return false;
}

// Passes one after another, counting those that ended in a rejected quote.
int passes(const Options& o) {
  MainWindow* window = createMainWindow();
  fillGrid(*window->超级列表框_总数据列表, o.rows);
  int rejected = 0;
  setMessageBoxHandler([&](const ShownMessage&) { ++rejected; });
  for (int pass = 0; pass < o.passes; ++pass) onePass(*window, o.design, rejected);
  std::printf("passes design=%s rows=%d passes=%d rejected=%d\n", o.design.c_str(), o.rows,
              o.passes, rejected);
  delete window;
  return 0;
}

// Monitoring, one pass after another, for a long stretch of lookups: every
// cache of names keeps an answer o.dnsCacheSeconds instead of a minute, so a
// run of S seconds makes the lookups of S / o.dnsCacheSeconds minutes. The
// first pass finds the names (no cache has them yet) and is not counted.
int soak(const Options& o) {
  dnsCacheSeconds = o.dnsCacheSeconds;
  HostCache::Times times;
  times.fresh = std::chrono::seconds(o.dnsCacheSeconds);
  times.refreshAhead = times.fresh / 4;
  times.retry = times.fresh / 12;
  HostCache::instance().setTimes(times);
  MainWindow* window = createMainWindow();
  fillGrid(*window->超级列表框_总数据列表, o.rows);
  int rejected = 0;
  setMessageBoxHandler([&](const ShownMessage&) { ++rejected; });
  for (int warm = 0; warm < 5 && !onePass(*window, o.design, rejected); ++warm) {
  }
  rejected = 0;
  int count = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < o.seconds * 1000LL) {
    onePass(*window, o.design, rejected);
    ++count;
  }
  std::printf(
      "soak design=%s rows=%d seconds=%lld simulated_minutes=%.0f passes=%d rejected=%d\n",
      o.design.c_str(), o.rows, static_cast<long long>(clock.elapsed() / 1000),
      static_cast<double>(clock.elapsed()) / 1000.0 / static_cast<double>(o.dnsCacheSeconds), count,
      rejected);
  delete window;
  return 0;
}

// One quote, however long it takes to fail: with a silent DNS server the name
// lookup is all there is to it.
int lookup(const Options& o) {
  QElapsedTimer clock;
  clock.start();
  bool answered = false;
  if (o.design == "async") {
    bool done = false;
    PendingFetch fetch = fetchQuote("sh", "600000", [&](QuoteAnswer a) {
      answered = a.record.has_value();
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  } else {
    answered =
        parseQuoteRecord(blockingGet(quoteUrl("sh", "600000"), kQuoteReferer, o.design == "cached"))
            .has_value();
  }
  std::printf("lookup design=%s ms=%lld answered=%d\n", o.design.c_str(),
              static_cast<long long>(clock.elapsed()), answered ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Options o;
  if (argc > 1) o.phase = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--design")
      o.design = value;
    else if (option == "--rows")
      o.rows = std::stoi(value);
    else if (option == "--seconds")
      o.seconds = std::stoi(value);
    else if (option == "--runs")
      o.runs = std::stoi(value);
    else if (option == "--passes")
      o.passes = std::stoi(value);
    else if (option == "--dns-cache-seconds")
      o.dnsCacheSeconds = std::max(1L, std::stol(value));
  }
  if (o.phase == "monitor") return monitor(o);
  if (o.phase == "charts") return charts(o);
  if (o.phase == "passes") return passes(o);
  if (o.phase == "lookup") return lookup(o);
  if (o.phase == "soak") return soak(o);
  std::fprintf(stderr,
               "usage: bench_network monitor|charts|passes|lookup|soak "
               "[--design blocking|cached|async] ...\n");
  return 2;
}
