/*
 * Runs one monitoring pass at a time over the watch-list grid of a main window. startPass takes
 * the row count, requestRow sends one quote request, and handle writes the answer, collects alerts
 * and requests the next row. endPass shows the balloon, emits passFinished then passEnded, and
 * starts a merged tick's pass. The object is a child of the window found by its object name, so of
 * and find share one per window.
 */
#include "monitor/monitoring.h"

#include <QPointer>
#include <algorithm>

#include "quotes/market.h"
#include "quotes/market_clock.h"
#include "shell/activity_log.h"
#include "shell/alert_balloon.h"
#include "shell/logging.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/qt_text.h"
#include "shell/values/codepage.h"
#include "shell/values/number.h"

namespace brindlow {

namespace {

struct Texts {
  Text start = gbk("开始监控");
  Text stop = gbk("停止监控");
  Text startLine = gbk("开始监控数据，祝您发大财！欢迎访问官方网站 ") + kPublisherAddress;
  Text stopLine = gbk("停止数据监控！");
  Text noMoreReminders = gbk("√");
  Text alertLine = gbk("  涨跌幅到达提醒范围！");
  Text rejectedBefore = gbk("对不起，获取股票");
  Text rejectedAfter = gbk("信息错误，请检查股票代码。");
  Text rejectedTitle = gbk("错误：");
  Text failureBefore = gbk("\r\n获取");
  Text failureAfter = gbk("信息失败！");
};

const Texts& texts() {
  static const Texts instance;
  return instance;
}

}  // namespace

Monitoring::Monitoring(MainWindow& window) : QObject(&window), window_(window) {
  setObjectName(QStringLiteral("monitoring"));
  // A reload rebuilds the rows the pass walks: it abandons the pass.
  connect(window.超级列表框_总数据列表, &WatchListGrid::rowsAboutToBeCleared, this,
          &Monitoring::abandonPass);
}

// The constructor sets the name searched for here, so later calls return the same object instead
// of making another.
Monitoring& Monitoring::of(MainWindow& window) {
  if (auto* found =
          window.findChild<Monitoring*>(QStringLiteral("monitoring"), Qt::FindDirectChildrenOnly)) {
    return *found;
  }
  return *new Monitoring(window);
}

const Monitoring* Monitoring::find(const MainWindow& window) {
  return window.findChild<Monitoring*>(QStringLiteral("monitoring"), Qt::FindDirectChildrenOnly);
}

void Monitoring::tick() {
  if (boxOpen_) return;  // dropped: the box belongs to a pass that is ending
  if (pass_) {
    tickWaiting_ = true;  // merged: the next pass starts when this one ends
    return;
  }
  // A default QDeadlineTimer is already expired, so until a rejection sets quiet_ ticks go
  // straight on; a tick inside the quiet time is lost, not merged.
  if (!quiet_.hasExpired()) return;
  startPass();
}

void Monitoring::runPass() {
  // Unlike tick, a manual pass ignores the quiet time after a rejection.
  if (!passRunning()) startPass();
}

void Monitoring::abandonPass() {
  tickWaiting_ = false;
  // An abandoned pass emits passEnded but never passFinished, so the desktop gets no alerts for
  // it.
  if (!pass_) return;
  pass_.reset();  // cancels the request in flight
  emit passEnded();
}

void Monitoring::startPass() {
  pass_ = std::make_unique<Pass>();
  emit passStarted();
  pass_->rows = window_.超级列表框_总数据列表->rowCount();  // taken once
  // An empty grid still ends through endPass, so the balloon and both signals follow with empty
  // alerts.
  if (pass_->rows == 0) {
    endPass();
  } else {
    requestRow();
  }
}

void Monitoring::requestRow() {
  const WatchListGrid& grid = *window_.超级列表框_总数据列表;
  Pass& pass = *pass_;
  pass.code = grid.cellText(pass.row, kColumnCode);
  pass.prefix = prefixForExchange(grid.cellText(pass.row, kColumnExchange), pass.prefix);
  pass.fetch =
      fetchQuote(pass.prefix, pass.code, [this](QuoteAnswer answer) { handle(std::move(answer)); });
}

void Monitoring::handle(QuoteAnswer answer) {
  const Texts& t = texts();
  WatchListGrid& grid = *window_.超级列表框_总数据列表;
  Pass& pass = *pass_;
  const Integer r = pass.row;
  const Text code = pass.code;

  // A rejected quote ends the whole pass: the rows after it are not requested this time.
  if (!answer.record) {
    qCWarning(lcQuotes).noquote() << "quote of" << toQString(pass.prefix + code)
                                  << "rejected:" << QString::fromStdString(answer.why);
    boxOpen_ = true;
    // showMessage runs a loop of its own, during which the window and this object may be
    // destroyed, or a stop or reload may reset pass_; both are checked before members are touched.
    QPointer<Monitoring> alive(this);
    showMessage(t.rejectedBefore + code + t.rejectedAfter, t.rejectedTitle, MessageIcon::Error);
    if (!alive) return;  // the window went while the box was open
    boxOpen_ = false;
    if (!pass_) return;
    // Ticks during the box were dropped; the next pass keeps its distance.
    tickWaiting_ = false;
    const auto interval = std::chrono::milliseconds(window_.时钟_监控时钟.period());
    // With a 1000 ms interval the next pass waits 3000 ms; with 5000 ms it waits 5000 ms.
    quiet_.setRemainingTime(std::max(interval, kQuietAfterRejection));
    // The failure goes into the balloon text only; codes is unchanged, so it makes no desktop
    // notification.
    pass_->alerts.text += t.failureBefore + code + t.failureAfter;
    endPass();
    return;
  }

  // The tolerance and the mark as they are when the row is handled.
  const Number tolerance = toNumber(textOf(*window_.编辑框_监控涨跌幅));
  const Text mark = grid.cellText(r, kColumnNoMoreAlerts);
  const Text watched = grid.cellText(r, kColumnWatched);
  const Text name = grid.cellText(r, kColumnName);

  const Text& price = (*answer.record)[3];
  grid.setCellText(r, kColumnPrice, price);
  const Number distance = distanceToWatched(watched, price);
  grid.setCellText(r, kColumnDistance, distanceText(distance));

  const bool live = quoteIsLive(*answer.record, marketNow());
  // marketOpen becomes true once any row's quote is live, and stays empty only when no answer
  // arrived.
  pass.alerts.marketOpen = pass.alerts.marketOpen.value_or(false) || live;

  // A row alerts unless it carries the mark, and only when its absolute distance is not above the
  // tolerance: with tolerance 2, a distance of -1.5 alerts and 2.5 does not.
  if (!textEquals(mark, t.noMoreReminders) && !nearlyGreater(absoluteValue(distance), tolerance)) {
    appendLog(window_, code + t.alertLine);
    pass.alerts.text += code + "\r\n" + name + "\r\n";
    pass.alerts.codes.push_back(code);
    pass.alerts.live = pass.alerts.live || live;
  }

  if (++pass.row < pass.rows) {
    requestRow();
  } else {
    endPass();
  }
}

void Monitoring::endPass() {
  // The alerts are moved out and pass_ reset before anything is shown or emitted, so a handler
  // that starts or abandons a pass sees none running.
  const PassAlerts alerts = std::move(pass_->alerts);
  pass_.reset();
  showAlertBalloon(window_, alerts.text);
  QPointer<Monitoring> alive(this);
  emit passFinished(alerts);
  if (!alive) return;
  emit passEnded();
  // A merged tick starts the next pass at once, without the quiet-time check in tick.
  if (tickWaiting_) {
    tickWaiting_ = false;
    startPass();
  }
}

void toggleMonitoring(MainWindow& window) {
  const Texts& t = texts();
  // Starting only sets the timer period from the interval box in seconds (2.5 becomes 2500 ms); no
  // pass is started here.
  if (textEquals(captionOf(*window.按钮_开始监控), t.start)) {
    window.编辑框_监控间隔->setEnabled(false);
    const Number seconds = toNumber(textOf(*window.编辑框_监控间隔));
    window.时钟_监控时钟.setPeriod(toInteger(seconds * 1000));
    setCaption(*window.按钮_开始监控, t.stop);
    appendLog(window, t.startLine);
  } else {
    Monitoring::of(window).abandonPass();
    window.编辑框_监控间隔->setEnabled(true);
    window.时钟_监控时钟.setPeriod(0);
    setCaption(*window.按钮_开始监控, t.start);
    appendLog(window, t.stopLine);
  }
}

void runMonitoringPass(MainWindow& window) { Monitoring::of(window).runPass(); }

void onMonitoringTick(MainWindow& window) { Monitoring::of(window).tick(); }

// find rather than of, so asking never creates the monitoring object.
bool monitoringPassRunning(const MainWindow& window) {
  const Monitoring* monitoring = Monitoring::find(window);
  return monitoring != nullptr && monitoring->passRunning();
}

}  // namespace brindlow
