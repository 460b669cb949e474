// Whichever source answers, the user sees the same panel and the same alert:
// real-shaped records of both services through the real main window, by View
// and by a monitoring pass.
#include <gmock/gmock.h>

#include <QTest>

#include "app/main_window_events.h"
#include "monitor/monitoring.h"
#include "quotes/market.h"
#include "quotes/quote_fetch.h"
#include "quotes/service_endpoints.h"
#include "seam_guard.h"
#include "shell/alert_balloon.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/qt_text.h"
#include "shell/values/codepage.h"
#include "shell/values/datetime.h"
#include "support_http_server.h"
#include "test_data.h"
#include "watchlist/watch_list_grid.h"

namespace brindlow {
namespace {

using testing::Reply;

// Default content type of both fake answers; the UTF-8 one goes with cases whose name is written
// in this file's own UTF-8 bytes.
constexpr const char* kGbk = "application/javascript; charset=GBK";
constexpr const char* kUtf8 = "text/html; charset=utf-8";

// Reads a recorded answer from quotes/pairs with the .ans extension and keeps its bytes as they
// are, GBK names included.
std::string pair(const char* name) {
  const Bytes bytes = testing::testData(std::string("quotes/pairs/") + name + ".ans");
  return std::string(bytes.begin(), bytes.end());
}

// The first source's answer: `head` (name and the six prices, volume and
// turnover as the service writes them), an empty order book, the date, the
// time, the status and, when given, the post-close field.
std::string firstAnswer(const std::string& var, const std::string& head, const char* status,
                        const char* postClose = nullptr) {
  // Counting fields: `head` holds 10 (a name and nine figures), the loop adds 20 order-book
  // fields, and date, time and status make 33. A post-close field makes a 34th.
  std::string record = head;
  for (int i = 0; i < 10; ++i) record += ",0,0.000";
  record += ",2026-12-11,09:20:00,";
  record += status;
  if (postClose != nullptr) record += std::string(",") + postClose;
  // Ends the record with a double quote and a semicolon, the closing mark the first source's
  // parser needs.
  return "var hq_str_" + var + "=\"" + record + "\";\n";
}

// The second source's answer of 88 fields: the ones given, "0" elsewhere.
std::string secondAnswer(const std::string& var, std::vector<std::pair<int, std::string>> set) {
  std::vector<std::string> f(88, "0");
  f[0] = var.rfind("sh", 0) == 0 ? "1" : "51";
  // Field 2 is the code without its market prefix, so "sz000858" gives "000858".
  f[2] = var.substr(2);
  f[29] = "";
  // Carries the same moment as the pinned clock and as firstAnswer's date and time.
  f[30] = "20261211092000";
  // An empty field 40 reads as status "00", as the second-source tests show.
  f[40] = "";
  // Applied last, so a case may overwrite any default above. `set` is a copy, so moving out of it
  // leaves the caller's vector intact.
  for (auto& [i, v] : set) f[static_cast<std::size_t>(i)] = std::move(v);
  std::string record;
  for (std::size_t i = 0; i < f.size(); ++i) record += (i > 0 ? "~" : "") + f[i];
  return "v_" + var + "=\"" + record + "\";\n";
}

// One share checked through both sources; `first` and `second` are what each fake service answers
// for it.
struct Case {
  const char* what;
  const char* code;  // as typed
  std::string first;
  std::string second;
  // The price put in the watch-list row's column 4; `alert` says whether the pass must raise the
  // balloon.
  const char* watched;
  bool alert;
  const char* price;  // what the panel and the grid show
  const char* contentType = kGbk;
  bool samePanel = true;  // a delisted share: the first source has no figure at all
};

// What one View and one pass showed.
struct Shown {
  std::vector<std::string>
      boxes;  // name, open, close, price, high, low, change, %, volume, turnover
  // Text colour of the current-price box after View.
  Integer colour = 0;
  std::string gridPrice;
  // Watch-list column 5 after the pass; it is compared across sources and printed when the alert
  // check fails.
  std::string distance;
  std::string balloon;
  // Messages recorded during View and the pass together.
  std::size_t messages = 0;
};

// Fixture with one main window and one local HTTP server that plays both sources, with clock,
// mouse and message boxes held by the seam guard.
class QuoteParity : public ::testing::Test {
 protected:
  void SetUp() override {
    seams.pinClock(makeDateTime(2026, 12, 11, 9, 20, 0));
    seams.pinMouse(QPoint(300, 200));
    seams.recordMessages();
    // All three endpoints name the one server, so the handler can tell the sources apart only by
    // the request target.
    seams.setEndpoints(ServiceEndpoints{HostPort{"127.0.0.1", server.port()},
                                        HostPort{"127.0.0.1", server.port()},
                                        ServiceUrl{"http", "127.0.0.1", server.port()}});
    window = createMainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Monitoring threshold for every pass; the cases' `alert` flags assume this value.
    window->编辑框_监控涨跌幅->setText(QStringLiteral("0.6"));
  }
  void TearDown() override { delete window.data(); }

  // View and a pass of the case's share, answered by one source: the other
  // one fails (the first refuses; the second is down).
  Shown show(const Case& c, bool second) {
    // A fund's code is not one that View takes ("只支持沪深A股"); in the watch
    // list it is asked for with its row's exchange.
    const Market market = resolveMarket(c.code).value_or(Market{"sh", gbk("上海证券交易所")});
    const std::string code = market.prefix + c.code;
    // The first source is asked at /list=<code> and the second at /q=<code>, and any other path
    // gets 404. The source not chosen fails, so every figure shown comes from the chosen one.
    server.setHandler([&c, code, second](const testing::RecordedRequest& r) {
      if (r.target == "/list=" + code) {
        return second ? Reply::withStatus(403, "Forbidden", "Kinsoku jikou desu!")
                      : Reply::ok(c.first, c.contentType);
      }
      if (r.target == "/q=" + code) {
        return second ? Reply::ok(c.second, c.contentType)
                      : Reply::withStatus(503, "Service Unavailable", "<html></html>");
      }
      return Reply::notFound();
    });
    Shown shown;
    // Called before View and again before the pass, so neither step starts from what an earlier
    // step left in the sources.
    resetQuoteSources();
    const std::initializer_list<TextBox*> boxes = {window->编辑框_股票名称, window->编辑框_今开盘,
                                                   window->编辑框_昨收盘,   window->编辑框_当前价,
                                                   window->编辑框_最高价,   window->编辑框_最低价,
                                                   window->编辑框_涨跌,     window->编辑框_涨跌幅,
                                                   window->编辑框_成交量,   window->编辑框_成交额};
    // Emptied first, so a figure left by the previous case cannot pass for this one's.
    for (TextBox* box : boxes) box->setText(QString());
    window->编辑框_股票代号->setText(QString::fromUtf8(c.code));
    window->按钮2->click();
    EXPECT_TRUE(testing::waitForFetches());
    // Box text is GBK, so it is turned into UTF-8 to compare with the cases' literals.
    for (TextBox* box : boxes) shown.boxes.push_back(gbkToUtf8(textOf(*box)));
    shown.colour = window->编辑框_当前价->textColour();

    resetQuoteSources();
    WatchListGrid& grid = *window->超级列表框_总数据列表;
    // A single row holds the code in column 1, a fixed name in column 2, the watched price in
    // column 4 and the exchange name in column 6. The expected alert text repeats the fixed name.
    grid.clearRows();
    const Integer row = grid.appendRow("1", 0);
    grid.setCellText(row, 1, c.code);
    grid.setCellText(row, 2, gbk("股份"));
    grid.setCellText(row, 4, c.watched);
    grid.setCellText(row, 6, market.exchangeName);
    runMonitoringPass(*window);
    // Results are read only once the pass reports it is no longer running, waiting up to ten
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !monitoringPassRunning(*window); }, 10000));
    shown.gridPrice = grid.cellText(row, 3);
    shown.distance = grid.cellText(row, 5);
    if (window->气球提示框1->isVisible()) shown.balloon = gbkToUtf8(window->气球提示框1->text());
    shown.messages = seams.messages().size();
    // Cleared so the next show() counts only its own messages.
    seams.messages().clear();
    return shown;
  }

  testing::SeamGuard seams;
  testing::HttpTestServer server;
  QPointer<MainWindow> window;
};

// Each case runs through the first source, then the second; the first run is the reference the
// second must match.
TEST_F(QuoteParity, BothSourcesShowTheSameFiguresAndAlertAlike) {
  const std::string wuliangye = "五粮液";  // 9 UTF-8 bytes: read as GBK it eats the comma
  const std::string wuliangyeHead =
      ",148.100,148.700,149.000,149.500,147.900,0,0,5201800,"
      "774258000.000";
  // The same figures in second-source fields: 1 name, 3 price, 4 previous close, 5 open, 6 volume,
  // 33 high, 34 low, 35 price/volume/turnover. Its 52018 lots become the first source's 5201800
  // shares.
  const std::vector<std::pair<int, std::string>> wuliangyeSecond = {
      {1, wuliangye}, {3, "149.00"},  {4, "148.70"},  {5, "148.10"},
      {6, "52018"},   {33, "149.50"}, {34, "147.90"}, {35, "149.00/52018/774258000"}};
  // GB18030's four bytes for U+20BB7, a character GBK lacks, in a name.
  const std::string fourByteName = "\x95\x32\x82\x36" + gbk("家银行");

  const Case cases[] = {
      {"a share in the lunch break", "002074", pair("001_fb_sina_sz002074_20221122"),
       pair("002_fb_tencent_sz002074_20221122"), "32.3", true, "32.110"},
      {"a suspended share (status 03, S)", "002150", pair("003_fb_sina_sz002150_20221122"),
       pair("004_fb_tencent_sz002150_20221122"), "9.55", false, "0.000"},
      {"an ST share", "002086", pair("018_fb_sina_sz002086_20221122"),
       pair("019_fb_tencent_sz002086_20221122"), "3.2", false, "3.150"},
      {"a delisted share", "002143", pair("007_fb_sina_sz002143_20221122"),
       pair("008_fb_tencent_sz002143_20221122"), "0.25", false, "0.000", kGbk, false},
      {"before the open", "000002",
       firstAnswer("sz000002", gbk("万科Ａ") + ",0.000,14.300,0.000,0.000,0.000,0,0,0,0.000", "00"),
       secondAnswer("sz000002", {{1, gbk("万科Ａ")},
                                 {3, "14.30"},
                                 {4, "14.30"},
                                 {5, "0.00"},
                                 {33, "0.00"},
                                 {34, "0.00"},
                                 {35, "14.30/0/0"}}),
       "14.3", false, "0.000"},
      {"the Shanghai index, volume in lots", "000001",
       firstAnswer("sh000001",
                   gbk("上证指数") +
                       ",3116.7300,3115.4300,3097.2400,3126.7100,3096.8900,0,0,299954276,"
                       "389207386467",
                   "00"),
       pair("028_fb_tencent_sh000001_20221118"), "3100", true, "3097.2400"},
      {"the Shenzhen index, volume in shares", "399001",
       firstAnswer("sz399001",
                   gbk("深证成指") +
                       ",11150.870,11185.410,11200.000,11230.500,11120.250,0.000,0.000,"
                       "38819299900,524892592190.995",
                   "00"),
       secondAnswer("sz399001", {{1, gbk("深证成指")},
                                 {3, "11200.00"},
                                 {4, "11185.41"},
                                 {5, "11150.87"},
                                 {6, "388192999"},
                                 {33, "11230.50"},
                                 {34, "11120.25"},
                                 {35, "11200.00/388192999/524892592191"},
                                 {37, "52489259"}}),
       "11000", false, "11200.000"},
      {"a fund with the post-close field, from the watch list", "510300",
       pair("054_sina_sh510300_20260928"),
       secondAnswer("sh510300", {{1, gbk("沪深300ETF华泰柏瑞")},
                                 {3, "4.417"},
                                 {4, "4.515"},
                                 {5, "4.499"},
                                 {6, "9864089"},
                                 {33, "4.503"},
                                 {34, "4.397"},
                                 {35, "4.417/9864089/4373095288"},
                                 {37, "437310"}}),
       "4.44", true, "4.417"},
      {"a name of an odd number of UTF-8 bytes", "000858",
       firstAnswer("sz000858", wuliangye + wuliangyeHead, "00"),
       secondAnswer("sz000858", wuliangyeSecond), "149.5", true, "149.000", kUtf8},
      {"the same with the post-close field", "000858",
       firstAnswer("sz000858", wuliangye + wuliangyeHead, "00", "D|372200|1644007.40"),
       secondAnswer("sz000858", wuliangyeSecond), "149.5", true, "149.000", kUtf8},
      {"a GB18030 four-byte character in the name", "601988",
       firstAnswer("sh601988", fourByteName + ",3.600,3.610,3.620,3.630,3.590,0,0,100000,362000",
                   "00"),
       secondAnswer("sh601988", {{1, fourByteName},
                                 {3, "3.62"},
                                 {4, "3.61"},
                                 {5, "3.60"},
                                 {6, "1000"},
                                 {33, "3.63"},
                                 {34, "3.59"},
                                 {35, "3.62/1000/362000"}}),
       "3.63", true, "3.620", "text/html; charset=GB18030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown first = show(c, false);
    const Shown second = show(c, true);
    const bool viewable = resolveMarket(c.code).has_value();
    // A code resolveMarket does not take gives one message at View, any other code none, and the
    // second source must give the same count.
    EXPECT_EQ(first.messages, viewable ? 0u : 1u);
    EXPECT_EQ(second.messages, first.messages);
    ASSERT_EQ(first.boxes.size(), 10u);
    if (viewable) {
      // Only a viewable code fills the panel, so the panel price is checked only then, while the
      // grid price is always checked.
      EXPECT_EQ(first.boxes[3], c.price);
    }
    EXPECT_EQ(first.gridPrice, c.price);
    // When the panels may differ, the name and current-price boxes must still agree.
    if (c.samePanel) {
      EXPECT_EQ(second.boxes, first.boxes);
      EXPECT_EQ(second.colour, first.colour);
    } else {
      EXPECT_EQ(second.boxes[0], first.boxes[0]);
      EXPECT_EQ(second.boxes[3], first.boxes[3]);
    }
    EXPECT_EQ(second.gridPrice, first.gridPrice);
    EXPECT_EQ(second.distance, first.distance);
    EXPECT_EQ(second.balloon, first.balloon);
    // Expected balloon: the typed code and the grid's name, each followed by CRLF, or nothing when
    // no alert is due.
    const std::string alert = std::string(c.code) + "\r\n股份\r\n";
    EXPECT_EQ(first.balloon, c.alert ? alert : "") << first.distance;
  }
}

// The panel of a UTF-8 answer is the panel of the GBK one.
TEST_F(QuoteParity, AUtf8AnswerShowsWhatItsGbkTwinShows) {
  const std::string head = ",148.100,148.700,149.000,149.500,147.900,0,0,5201800,774258000.000";
  // Same figures and post-close field as the 000858 cases above; `second` is empty because only
  // the first source answers here.
  const Case gbkCase{"GBK",
                     "000858",
                     firstAnswer("sz000858", gbk("五粮液") + head, "00", "D|372200|1644007.40"),
                     "",
                     "149.5",
                     true,
                     "149.000"};
  Case utf8Case = gbkCase;
  // The twin starts with a UTF-8 byte order mark and carries the name in this file's own UTF-8
  // bytes.
  utf8Case.first =
      "\xEF\xBB\xBF" + firstAnswer("sz000858", "五粮液" + head, "00", "D|372200|1644007.40");
  utf8Case.contentType = kUtf8;
  const Shown fromGbk = show(gbkCase, false);
  const Shown fromUtf8 = show(utf8Case, false);
  // Pins the GBK panel to known text, so the equality below cannot pass on two equally wrong
  // panels.
  EXPECT_EQ(fromGbk.boxes[0], "五粮液");
  EXPECT_EQ(fromGbk.boxes[3], "149.000");
  EXPECT_EQ(fromUtf8.boxes, fromGbk.boxes);
  EXPECT_EQ(fromUtf8.balloon, fromGbk.balloon);
}

}  // namespace
}  // namespace brindlow
