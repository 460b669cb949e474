// The whole application as main() assembles it: the main window on a program
// folder of its own, the real store in its db.mdb, real HTTP to market-sim,
// and the user's clicks and keys on the controls, found by their names.
#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/start_up.h"
#include "charts/chart_grid_window.h"
#include "charts/enlarged_chart_window.h"
#include "e2e_support.h"
#include "eventually.h"
#include "modal_support.h"
#include "monitor/monitoring.h"
#include "quotes/http.h"
#include "quotes/quote_record.h"
#include "quotes/service_endpoints.h"
#include "seam_guard.h"
#include "shell/activity_log.h"
#include "shell/alert_balloon.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/values/codepage.h"
#include "shell/values/datetime.h"
#include "shell/values/number.h"
#include "support_http_server.h"
#include "support_temp_dir.h"

namespace brindlow {
namespace {

using e2e::readDatabase;
using e2e::StoredShare;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MarketSimProcess;
using ::testing::Not;

std::string utf8(const Text& text) { return gbkToUtf8(text); }

using testing::whenOpen;

// Chooses the item of the popup menu with the mouse once the menu shows.
void whenPopupChoose(const char* item, int triesLeft = 100) {
  QTimer::singleShot(20, qApp, [item, triesLeft] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
      if (triesLeft > 0) {
        whenPopupChoose(item, triesLeft - 1);
      } else {
        ADD_FAILURE() << "no popup menu showed";
      }
      return;
    }
    for (QAction* action : menu->actions()) {
      if (action->text() == QString::fromUtf8(item)) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        if (menu->isVisible()) {
          ADD_FAILURE() << "the menu stayed open after choosing " << item;
          menu->close();
        }
        return;
      }
    }
    ADD_FAILURE() << "the menu has no item " << item;
    menu->close();
  });
}

class EndToEnd : public ::testing::Test {
 protected:
  // The day and time of the simulated market and of the program's clock.
  static constexpr const char* kStamp = "2026年12月11日10时30分";

  void SetUp() override {
    seams.pinClock(makeDateTime(2026, 12, 11, 10, 30, 0));
    seams.recordMessages();
  }

  void TearDown() override { delete window.data(); }

  // market-sim on a fixed day and time, so that every quote of a run is the
  // same; the program is pointed at it for quotes and charts.
  void startMarket(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--seed", "5", "--time", "10:30:00", "--date", "2026-12-11"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    market = std::make_unique<MarketSimProcess>(BRINDLOW_MARKET_SIM, arguments);
    const HostPort sim{"127.0.0.1", market->port()};
    seams.setEndpoints({sim, sim});
  }

  std::filesystem::path dbFile() const { return folder.path() / "db.mdb"; }

  // As start-up starts the program: its folder becomes the current directory,
  // then the main window is built, centred, raises its creation event and
  // shows. The controls are then looked up by their names.
  void startProgram() {
    seams.enterFolder(folder.path());
    window = openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    find(startStop, "按钮_开始监控");
    find(interval, "编辑框_监控间隔");
    find(chartsButton, "按钮1");
    find(grid, "超级列表框_总数据列表");
    find(logBox, "编辑框_log");
    find(code, "编辑框_股票代号");
    find(viewButton, "按钮2");
    find(watched, "编辑框_监控价格");
    find(exchange, "标签_上市所在地");
    find(name, "编辑框_股票名称");
    find(current, "编辑框_当前价");
    find(addButton, "按钮_添加");
    find(balloon, "气球提示框1");
  }

  template <typename T>
  void find(T*& control, const char* objectName) {
    control = window->findChild<T*>(QString::fromUtf8(objectName));
    ASSERT_NE(control, nullptr) << objectName;
  }

  static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

  // View, waited for until its answer is handled: the window does not block.
  void view() {
    click(viewButton);
    ASSERT_TRUE(testing::waitForFetches());
  }

  // Clicks into the box, selects what it holds and types over it.
  static void typeInto(QLineEdit* box, const std::string& text) {
    click(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::fromUtf8(text));
  }

  void startMonitoringEverySecond() {
    typeInto(interval, "1");
    click(startStop);
    ASSERT_EQ(utf8(captionOf(*startStop)), "停止监控");
    ASSERT_FALSE(interval->isEnabled());
  }

  void stopMonitoring() {
    click(startStop);
    ASSERT_EQ(utf8(captionOf(*startStop)), "开始监控");
    EXPECT_TRUE(interval->isEnabled());
  }

  std::string cell(Integer row, Integer column) const { return utf8(grid->cellText(row, column)); }
  std::vector<std::string> row(Integer r) const {
    std::vector<std::string> cells;
    for (Integer c = 0; c < WatchListModel::kColumnCount; ++c) cells.push_back(cell(r, c));
    return cells;
  }
  std::string log() const { return utf8(logText(*logBox)); }

  // Each message shown so far as "title|text".
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const ShownMessage& m : messages) out.push_back(utf8(m.title) + "|" + utf8(m.text));
    return out;
  }

  // The quote as the service gives it, fetched past the program.
  std::optional<QuoteRecord> quoteOf(const std::string& prefixedCode) const {
    return parseQuoteRecord(httpGet(market->url("/list=" + prefixedCode)));
  }

  QLineEdit* findChild(const char* objectName) const {
    return window->findChild<QLineEdit*>(QString::fromUtf8(objectName));
  }

  std::size_t requestsFor(const std::string& target) const {
    const std::vector<std::string> lines = market->outputLines();
    return static_cast<std::size_t>(
        std::count(lines.begin(), lines.end(), "GET " + target + " HTTP/1.0"));
  }

  testing::TempDir folder;  // the program's folder
  testing::SeamGuard seams;
  std::unique_ptr<MarketSimProcess> market;
  QPointer<MainWindow> window;
  std::vector<ShownMessage>& messages = seams.messages();

  QPushButton* startStop = nullptr;
  QLineEdit* interval = nullptr;
  QPushButton* chartsButton = nullptr;
  WatchListGrid* grid = nullptr;
  LogBox* logBox = nullptr;
  QLineEdit* code = nullptr;
  QPushButton* viewButton = nullptr;
  QLineEdit* watched = nullptr;
  QLabel* exchange = nullptr;
  QLineEdit* name = nullptr;
  QLineEdit* current = nullptr;
  QPushButton* addButton = nullptr;
  AlertBalloon* balloon = nullptr;
};

TEST_F(EndToEnd, AShareGoesFromViewToTheWatchListToAlertsAndChartsAndOutAgain) {
  ASSERT_TRUE(e2e::makeDatabase(dbFile(), {}));
  startMarket();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  EXPECT_EQ(grid->rowCount(), 0);

  // View 601288: the panel shows what the quote service says of it.
  const std::optional<QuoteRecord> quote = quoteOf("sh601288");
  ASSERT_TRUE(quote.has_value());
  const std::string price = (*quote)[3];
  typeInto(code, "601288");
  view();
  EXPECT_EQ(utf8(captionOf(*exchange)), "上海证券交易所");
  EXPECT_EQ(utf8(textOf(*name)), "农业银行");
  EXPECT_EQ(textOf(*current), price);
  EXPECT_EQ(requestsFor("/list=sh601288"), 2u);  // ours and the program's

  // The current price typed as the watched price, then Add: the share is in
  // the grid and in the file.
  typeInto(watched, price);
  EXPECT_EQ(textOf(*watched), price);
  click(addButton);
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_THAT(row(0), ElementsAre("1", "601288", "农业银行", price, price, "0%", "上海证券交易所",
                                  kStamp, ""));
  EXPECT_THAT(readDatabase(dbFile()), ElementsAre(StoredShare{"601288", "农业银行", price, price,
                                                              "上海证券交易所", kStamp}));

  // Monitoring every second: the share stands at its watched price, so the
  // pass logs it and the balloon lists it.
  ASSERT_NO_FATAL_FAILURE(startMonitoringEverySecond());
  EXPECT_THAT(log(), HasSubstr("开始监控数据，祝您发大财！"));
  const std::string alertLine = std::string(kStamp) + ":601288  涨跌幅到达提醒范围！\r\n";
  ASSERT_EVENTUALLY_WITHIN(5000, log().find(alertLine) != std::string::npos);
  EXPECT_TRUE(balloon->isVisible());
  EXPECT_EQ(utf8(balloon->text()), "601288\r\n农业银行\r\n");
  EXPECT_EQ(cell(0, 3), price);
  EXPECT_EQ(cell(0, 5), "0%");

  // "12列": the chart grid shows the share's picture after its first
  // five-second tick, while monitoring goes on behind it; a double-click
  // enlarges the chart, Esc goes back, and Esc closes the grid.
  bool charted = false;
  whenOpen<ChartGridWindow>(ChartGridWindow::kKind, [&](ChartGridWindow& charts) {
    EXPECT_EQ(charts.windowTitle(), QString::fromUtf8("分时线窗口"));
    auto* first = charts.findChild<ChartCanvas*>(QString::fromUtf8("画板_行情图"));
    auto* second = charts.findChild<ChartCanvas*>(QString::fromUtf8("画板_行情图1"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(canvasPicture(*first).empty());  // nothing before the first tick
    const std::size_t logBefore = log().size();
    ASSERT_EVENTUALLY_WITHIN(8000, !canvasPicture(*first).empty());
    const Bytes picture = canvasPicture(*first);
    EXPECT_THAT(std::string(picture.begin(), picture.begin() + 6),
                ::testing::AnyOf("GIF87a", "GIF89a"));
    EXPECT_EQ(requestsFor("/newchart/min/n/sh601288.gif"), 1u);
    EXPECT_TRUE(canvasPicture(*second).empty());  // one share, one chart
    EXPECT_GT(log().size(), logBefore);           // monitoring went on meanwhile
    // The picture is drawn, not just held: the canvas is no longer all white.
    const QImage drawn = first->drawing();
    bool coloured = false;
    for (int y = 0; y < drawn.height() && !coloured; ++y) {
      for (int x = 0; x < drawn.width() && !coloured; ++x) {
        coloured = drawn.pixel(x, y) != ChartCanvas::kBackground;
      }
    }
    EXPECT_TRUE(coloured);

    bool enlarged = false;
    whenOpen<EnlargedChartWindow>(EnlargedChartWindow::kKind, [&](EnlargedChartWindow& big) {
      enlarged = true;
      EXPECT_EQ(big.windowTitle(), QString::fromUtf8("放大分时线"));
      auto* canvas = big.findChild<ChartCanvas*>(QString::fromUtf8("画板_行情图1"));
      ASSERT_NE(canvas, nullptr);
      EXPECT_EQ(canvasPicture(*canvas), picture);
      QTest::keyClick(canvas, Qt::Key_Escape);
      EXPECT_FALSE(big.isVisible());
    });
    QTest::mouseDClick(first, Qt::LeftButton, {}, first->rect().center());
    ASSERT_EVENTUALLY(enlarged);
    EXPECT_EQ(openModalWindow(EnlargedChartWindow::kKind), nullptr);
    EXPECT_TRUE(charts.isVisible());

    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_FALSE(charts.isVisible());
    charted = true;
  });
  click(chartsButton);
  EXPECT_TRUE(charted);
  EXPECT_EQ(openModalWindow(ChartGridWindow::kKind), nullptr);

  ASSERT_NO_FATAL_FAILURE(stopMonitoring());
  EXPECT_THAT(log(), HasSubstr(std::string(kStamp) + ":停止数据监控！\r\n"));

  // "删除" from the popup menu of the share's row.
  whenPopupChoose("删除");
  const QRect cellRect = grid->visualRect(grid->model().index(0, 1));
  QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cellRect.center());
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_THAT(readDatabase(dbFile()), IsEmpty());

  // Esc closes the main window from any control, the log included.
  QTest::keyClick(logBox, Qt::Key_Escape);
  ASSERT_EVENTUALLY(window.isNull());
  EXPECT_THAT(shown(), IsEmpty());
}

TEST_F(EndToEnd, WithTheMarketServiceGoneTheUserIsToldAndNothingStoredIsLost) {
  const std::vector<StoredShare> stored = {
      {"601288", "农业银行", "3.44", "3.50", "上海证券交易所", "2026年12月10日9时31分"},
      {"000002", "万科Ａ", "14.36", "14.00", "深圳证券交易所", "2026年12月10日9时32分5秒"}};
  ASSERT_TRUE(e2e::makeDatabase(dbFile(), stored));
  startMarket();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_EQ(grid->rowCount(), 2);
  ASSERT_EQ(market->stop(), 0);

  // View: the quote cannot be had; the panel keeps what it showed.
  view();
  EXPECT_THAT(shown(), ElementsAre("错误：|对不起，获取股票信息错误，请检查股票代码。"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(utf8(captionOf(*exchange)), "上海证券交易所");
  EXPECT_EQ(textOf(*name), "");

  // Monitoring: every pass stops at the first row with its message.
  ASSERT_NO_FATAL_FAILURE(startMonitoringEverySecond());
  ASSERT_EVENTUALLY_WITHIN(5000, messages.size() >= 2);
  EXPECT_TRUE(balloon->isVisible());
  EXPECT_EQ(utf8(balloon->text()), "\r\n获取601288信息失败！");
  ASSERT_NO_FATAL_FAILURE(stopMonitoring());
  const std::vector<std::string> all = shown();
  EXPECT_THAT(std::vector<std::string>(all.begin() + 1, all.end()),
              Each("错误：|对不起，获取股票601288信息错误，请检查股票代码。"));
  EXPECT_EQ(cell(0, 3), "3.44");
  EXPECT_EQ(cell(1, 3), "14.36");

  // Nothing stored is lost: the file holds the rows, and the next start
  // shows them again.
  QTest::keyClick(grid, Qt::Key_Escape);
  ASSERT_EVENTUALLY(window.isNull());
  EXPECT_EQ(readDatabase(dbFile()), stored);
  messages.clear();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_THAT(row(1), ElementsAre("2", "000002", "万科Ａ", "14.36", "14.00", "-2.506963788301%",
                                  "深圳证券交易所", "2026年12月10日9时32分5秒", ""));
  EXPECT_THAT(shown(), IsEmpty());
}

TEST_F(EndToEnd, AShareWhoseQuoteIsAlwaysRejectedStopsEveryPassAtItsRow) {
  ASSERT_TRUE(e2e::makeDatabase(
      dbFile(), {{"601288", "农业银行", "1.00", "9.99", "上海证券交易所", "2026年12月10日"},
                 {"600000", "浦发银行", "1.00", "9.99", "上海证券交易所", "2026年12月10日"},
                 {"000002", "万科Ａ", "1.00", "9.99", "深圳证券交易所", "2026年12月10日"}}));
  startMarket({"--reject", "600000"});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const std::vector<std::string> before0 = row(0);
  const std::vector<std::string> before1 = row(1);
  const std::vector<std::string> before2 = row(2);

  ASSERT_NO_FATAL_FAILURE(startMonitoringEverySecond());
  ASSERT_EVENTUALLY_WITHIN(6000, messages.size() >= 2);
  ASSERT_NO_FATAL_FAILURE(stopMonitoring());
  const std::size_t passes = messages.size();

  // One message per pass, always for the same share.
  EXPECT_THAT(shown(), Each("错误：|对不起，获取股票600000信息错误，请检查股票代码。"));
  EXPECT_EQ(utf8(balloon->text()), "\r\n获取600000信息失败！");
  // Every pass asked for the first two shares and never got to the third.
  EXPECT_EQ(requestsFor("/list=sh601288"), passes);
  EXPECT_EQ(requestsFor("/list=sh600000"), passes);
  EXPECT_EQ(requestsFor("/list=sz000002"), 0u);
  // The row before it is up to date; it and the rows after it are untouched.
  const std::optional<QuoteRecord> quote = quoteOf("sh601288");
  ASSERT_TRUE(quote.has_value());
  EXPECT_EQ(cell(0, 3), (*quote)[3]);
  EXPECT_NE(cell(0, 5), before0[5]);
  EXPECT_EQ(row(1), before1);
  EXPECT_EQ(row(2), before2);
  EXPECT_EQ(cell(2, 3), "1.00");
}

TEST_F(EndToEnd, WithoutDbMdbTheUserIsToldAndNoFileIsMade) {
  startMarket();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  EXPECT_THAT(shown(), ElementsAre("mmm|连接数据库失败"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, MessageIcon::None);
  EXPECT_EQ(grid->rowCount(), 0);

  // The program goes on: View works, and Add stores nothing anywhere.
  view();
  EXPECT_EQ(utf8(textOf(*name)), "农业银行");
  typeInto(watched, "3.5");
  click(addButton);
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dbFile()));
}

// The window answers while a pass waits on a slow quote: View fills the panel
// at once, and the pass writes its row when its own answer comes.
TEST_F(EndToEnd, ViewAnswersWhileASlowPassIsRunning) {
  ASSERT_TRUE(e2e::makeDatabase(
      dbFile(), {{"600519", "贵州茅台", "1500", "1500", "上海证券交易所", kStamp}}));
  startMarket({"--slow", "600519", "--slow-ms", "3000"});
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(startMonitoringEverySecond());
  ASSERT_EVENTUALLY_WITHIN(5000, requestsFor("/list=sh600519") == 1);
  ASSERT_TRUE(monitoringPassRunning(*window));

  typeInto(code, "601288");
  click(viewButton);
  ASSERT_EVENTUALLY_WITHIN(2000, utf8(textOf(*name)) == "农业银行");
  EXPECT_TRUE(monitoringPassRunning(*window));  // its answer is still on the way
  EXPECT_EQ(cell(0, 3), "1500");

  ASSERT_EVENTUALLY_WITHIN(10000, cell(0, 3) != "1500");
  stopMonitoring();
}

// The first source answers 403 "Kinsoku jikou desu!": View, Add and the pass
// get the same share from the second source, and nobody sees a difference
// but the price texts' trailing zeros, which each service writes its own way.
TEST_F(EndToEnd, WhenTheFirstSourceRefusesTheSecondGivesTheSameShare) {
  ASSERT_TRUE(e2e::makeDatabase(dbFile(), {}));
  startMarket();
  ServiceEndpoints endpoints = serviceEndpoints();
  endpoints.fallbackQuote = ServiceUrl{"http", "127.0.0.1", market->port()};
  seams.setEndpoints(endpoints);
  const std::optional<QuoteRecord> first = quoteOf("sh601288");
  ASSERT_TRUE(first.has_value());
  const Bytes switched = httpGet(market->url("/sim/faults?first-source-403=1"));
  ASSERT_THAT(std::string(switched.begin(), switched.end()), HasSubstr("first-source-403=1"));
  ASSERT_NO_FATAL_FAILURE(startProgram());

  typeInto(code, "601288");
  view();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(requestsFor("/q=sh601288"), 1u);
  EXPECT_EQ(utf8(textOf(*name)), "农业银行");
  const std::pair<QLineEdit*, std::size_t> figures[] = {{current, 3},
                                                        {findChild("编辑框_今开盘"), 1},
                                                        {findChild("编辑框_昨收盘"), 2},
                                                        {findChild("编辑框_最高价"), 4},
                                                        {findChild("编辑框_最低价"), 5}};
  for (const auto& [box, field] : figures) {
    EXPECT_EQ(toNumber(textOf(*box)), toNumber((*first)[field])) << field;
  }
  EXPECT_EQ(textOf(*findChild("编辑框_成交量")),
            numberToText(roundTo(static_cast<float>(toNumber((*first)[8]) / 100), 0)));

  typeInto(watched, textOf(*current));
  click(addButton);
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_THAT(readDatabase(dbFile()),
              ElementsAre(StoredShare{"601288", "农业银行", textOf(*current), textOf(*current),
                                      "上海证券交易所", kStamp}));

  // The pass goes to the second source first now, without a word to the user.
  ASSERT_NO_FATAL_FAILURE(startMonitoringEverySecond());
  ASSERT_EVENTUALLY_WITHIN(5000, log().find("601288  涨跌幅到达提醒范围！") != std::string::npos);
  EXPECT_EQ(requestsFor("/q=sh601288"), 2u);
  EXPECT_EQ(requestsFor("/list=sh601288"), 2u);  // ours, and the program's View
  EXPECT_TRUE(messages.empty());
  stopMonitoring();
}

// What the panel shows, box by box.
std::vector<std::string> panelOf(const MainWindow& w) {
  std::vector<std::string> boxes;
  for (const TextBox* box :
       {w.编辑框_股票名称, w.编辑框_今开盘, w.编辑框_昨收盘, w.编辑框_当前价, w.编辑框_最高价,
        w.编辑框_最低价, w.编辑框_涨跌, w.编辑框_涨跌幅, w.编辑框_成交量, w.编辑框_成交额}) {
    boxes.push_back(gbkToUtf8(textOf(*box)));
  }
  return boxes;
}

// A share suspended all day: the first source writes price, open, high and
// low as zero, the second its last price. View and a pass show the same
// through both, and neither raises an alert at the watched last price.
TEST_F(EndToEnd, ASuspendedShareLooksTheSameThroughEitherSource) {
  ASSERT_TRUE(e2e::makeDatabase(
      dbFile(), {{"002150", "通润装备", "9.55", "9.55", "深圳证券交易所", kStamp}}));
  startMarket();
  ServiceEndpoints endpoints = serviceEndpoints();
  endpoints.fallbackQuote = ServiceUrl{"http", "127.0.0.1", market->port()};
  seams.setEndpoints(endpoints);
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_EQ(grid->rowCount(), 1);

  struct Seen {
    std::vector<std::string> panel;
    std::vector<std::string> row;
  };
  auto viewAndPass = [&] {
    Seen seen;
    typeInto(code, "002150");
    view();
    seen.panel = panelOf(*window);
    grid->setCellText(0, 3, "-");
    startMonitoringEverySecond();
    EXPECT_EVENTUALLY_WITHIN(5000, cell(0, 3) != "-");
    stopMonitoring();
    seen.row = row(0);
    return seen;
  };

  const Seen first = viewAndPass();
  EXPECT_EQ(requestsFor("/q=sz002150"), 0u);
  EXPECT_THAT(first.panel, ElementsAre("通润装备", "0.000", "9.550", "0.000", "0.000", "0.000",
                                       "-9.55", "-100", "0", "0"));
  EXPECT_EQ(first.row[3], "0.000");
  EXPECT_EQ(first.row[5], "1.#INF%");

  httpGet(market->url("/sim/faults?first-source-403=1"));
  const Seen second = viewAndPass();
  EXPECT_GE(requestsFor("/q=sz002150"), 2u);
  EXPECT_EQ(second.panel, first.panel);
  EXPECT_EQ(second.row, first.row);

  EXPECT_THAT(log(), Not(HasSubstr("涨跌幅到达提醒范围")));
  EXPECT_FALSE(balloon->isVisible());
  EXPECT_TRUE(messages.empty());
}

// A re-encoding proxy: the same answers in UTF-8 with "charset=utf-8", late
// in the day (the post-close field), for a name of an odd number of UTF-8
// bytes. Read as GBK its record would come out one field off; the panel is
// the one of the GBK answer, through either source.
TEST_F(EndToEnd, AUtf8AnswerShowsTheSamePanelAsGbk) {
  ASSERT_TRUE(e2e::makeDatabase(dbFile(), {}));
  startMarket({"--d-field"});
  ServiceEndpoints endpoints = serviceEndpoints();
  endpoints.fallbackQuote = ServiceUrl{"http", "127.0.0.1", market->port()};
  seams.setEndpoints(endpoints);
  ASSERT_NO_FATAL_FAILURE(startProgram());

  typeInto(code, "000858");
  view();
  const std::vector<std::string> gbkPanel = panelOf(*window);
  ASSERT_EQ(gbkPanel[0], "五粮液");
  EXPECT_EQ(textOf(*current), quoteOf("sz000858").value()[3]);

  httpGet(market->url("/sim/faults?utf8=1"));
  const Bytes raw = httpGet(market->url("/list=sz000858"));
  ASSERT_EQ(lastHttpOutcome().contentType, "text/html; charset=utf-8");
  EXPECT_FALSE(parseQuoteRecord(raw).has_value());  // read as GBK: shifted, so rejected
  for (const char* fault : {"first-source-403=0", "first-source-403=1"}) {
    SCOPED_TRACE(fault);
    httpGet(market->url(std::string("/sim/faults?") + fault));
    for (TextBox* box : {window->编辑框_股票名称, window->编辑框_当前价}) box->setText(QString());
    view();
    EXPECT_EQ(panelOf(*window), gbkPanel);
  }
  EXPECT_EQ(requestsFor("/q=sz000858"), 1u);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace brindlow
