#pragma once
// Monitoring: the switch 按钮_开始监控 and the pass that each tick of
// 时钟_监控时钟 runs over the watch-list grid.
//
// A pass requests the rows one after another in grid order, each request sent
// once the previous row's answer has been handled, and never blocks the
// window: the user may act while it runs. Stopping monitoring or a reload of
// the grid abandons the pass (the request in flight is cancelled, nothing more
// is written, no balloon); a tick that falls due during a pass is merged into
// one that starts the next pass as soon as this one ends; ticks while a
// rejected quote's message box is open are dropped, and after it closes the
// next pass waits at least max(interval, kQuietAfterRejection).

#include <QDeadlineTimer>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

#include "quotes/fetch_engine.h"
#include "quotes/quote_fetch.h"
#include "shell/values/text.h"

namespace brindlow {

class MainWindow;

// What a pass that ran to its end found, for the desktop beyond the balloon.
struct PassAlerts {
  Text text;          // the balloon's text
  TextArray codes;    // the shares it lists, in grid order
  bool live = false;  // at least one of those shares' quotes is live (market_clock.h)
  // Whether the market trades by the pass's quotes: none when it saw no quote.
  std::optional<bool> marketOpen;
};

// The publisher's web address that ends the start-monitoring log line.
inline constexpr const char* kPublisherAddress = "https://brindlow.example.org/";

// The least time between a rejected quote's message box closing and the next
// pass: a share whose quote is always rejected must leave the user time to
// reach "停止监控", Esc or the close button.
inline constexpr std::chrono::milliseconds kQuietAfterRejection{3000};

// The click handler of 按钮_开始监控: the caption alone decides between start
// and stop.
void toggleMonitoring(MainWindow& window);

// One pass over the grid, started now; nothing when a pass of the window is
// running or its message box is open.
void runMonitoringPass(MainWindow& window);

// The handler of 时钟_监控时钟's tick: a pass, or the tick merged into the one
// that follows the running pass, or dropped (see above).
void onMonitoringTick(MainWindow& window);

// True while a pass of the window runs, its message box included.
bool monitoringPassRunning(const MainWindow& window);

// The monitoring state of one main window, made with its first use.
class Monitoring : public QObject {
  Q_OBJECT
 public:
  static Monitoring& of(MainWindow& window);
  static const Monitoring* find(const MainWindow& window);

  void tick();
  void runPass();
  // Drops the pass under way, if any, and a merged tick: nothing more is
  // requested or written and no balloon is shown for it.
  void abandonPass();
  bool passRunning() const { return pass_ != nullptr || boxOpen_; }

 signals:
  void passStarted();
  // A pass ended: its balloon shown, or it was abandoned.
  void passEnded();
  // A pass ran to its end (a rejected quote's included) and showed its
  // balloon; emitted before passEnded.
  void passFinished(const brindlow::PassAlerts& alerts);

 private:
  struct Pass {
    Integer rows = 0;
    Integer row = 0;
    PassAlerts alerts;
    Text prefix;
    Text code;  // of the row whose quote is in flight
    PendingFetch fetch;
  };

  explicit Monitoring(MainWindow& window);
  void startPass();
  void requestRow();
  void handle(QuoteAnswer answer);
  void endPass();

  MainWindow& window_;
  std::unique_ptr<Pass> pass_;  // while a pass runs
  bool boxOpen_ = false;
  bool tickWaiting_ = false;  // a tick fell due while the pass ran
  QDeadlineTimer quiet_;      // no pass before it expires (after a rejection)
};

}  // namespace brindlow
