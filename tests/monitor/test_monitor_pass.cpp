// The monitoring pass against a local quote server.
#include <QApplication>

#include "monitor_fixture.h"

namespace brindlow {
namespace {

// Each test prices targets on a local quote server, fills the grid with addRow and runs a single
// pass with runPass.
class PassTest : public MonitorTest {
 protected:
  QuoteServer quotes;
};

// Distance is (watched − price) / price × 100, and a row alerts when its magnitude is within the
// tolerance box's default 0.6. For example, 3.5 against 3.48 gives 0.02 / 3.48 = 0.5747 %, which
// alerts. 3.3 against 3.44 gives −4.07 %, which does not.
TEST_F(PassTest, PricesDistancesAndAlerts) {
  const struct {
    const char* watched;
    const char* price;
    const char* distance;
    bool alert;
  } cases[] = {
      {"3.5", "3.48", "0.5747126436782%", true},
      {"3.5", "3.44", "1.744186046512%", false},
      {"3.3", "3.44", "-4.06976744186%", false},
      {"12", "11.93", "0.5867560771165%", true},
      {"10", "10.00", "0%", true},
      {"9.5", "10.00", "-5%", false},
  };
  // The expected log and balloon text grow in grid order, one entry per alerting row. The balloon
  // gets code and name, each ended by \r\n.
  Text expectedLog;
  Text expectedAlert;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Gives each case its own code, 600000 to 600005, so each row asks for a separate target.
    const std::string code = "60000" + std::to_string(i);
    const std::string name = "股份" + std::to_string(i);
    quotes.setPrice("/list=sh" + code, cases[i].price);
    addRow({code.c_str(), name.c_str(), cases[i].watched, "上海证券交易所"});
    if (cases[i].alert) {
      expectedLog += alertLine(code);
      expectedAlert += code + "\r\n" + gbk(name) + "\r\n";
    }
  }

  runPass();

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Column 3 holds the fetched price, shown as the server sent it. Column 5 holds the distance
    // with a % sign.
    EXPECT_EQ(grid().cellText(static_cast<Integer>(i), 3), cases[i].price);
    EXPECT_EQ(grid().cellText(static_cast<Integer>(i), 5), cases[i].distance);
  }
  EXPECT_EQ(log(), expectedLog);
  ASSERT_TRUE(balloon().isVisible());
  EXPECT_EQ(balloon().text(), expectedAlert);
  EXPECT_EQ(balloon().anchor(), kMouse);
  EXPECT_EQ(quotes.requestCount(), std::size(cases));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// 10.060000005 against 10 gives 0.60000005 %, 5e-8 over the tolerance, and still alerts; 2e-7 over
// does not. A √ mark in column 8 stops the alert but not the price update. An empty tolerance acts
// as 0. An empty watched price gives −100 %, so it alerts only at tolerance 100.
TEST_F(PassTest, ToleranceEdgesAndTheNoMoreRemindersMark) {
  const struct {
    const char* what;
    const char* watched;
    const char* price;
    const char* tolerance;
    const char* mark;
    bool alert;
  } cases[] = {
      {"within 1e-7 above the tolerance", "10.060000005", "10", "0.6", "", true},
      {"2e-7 above the tolerance", "10.06000002", "10", "0.6", "", false},
      {"negative within the tolerance", "3.45", "3.46", "0.6", "", true},
      {"marked, within the tolerance", "3.5", "3.48", "0.6", "√", false},
      {"empty tolerance, zero distance", "10", "10.00", "", "", true},
      {"empty tolerance, small distance", "10.01", "10.00", "", "", false},
      {"empty watched price", "", "10.00", "99", "", false},
      {"empty watched price, tolerance 100", "", "10.00", "100", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the rows and the log each round means only this case's output is compared.
    grid().clearRows();
    window->编辑框_log->clear();
    quotes.setPrice("/list=sh600000", c.price);
    addRow({"600000", "浦发银行", c.watched, "上海证券交易所", c.mark});
    // The tolerance is read from its box when the pass runs, so setting it before runPass is
    // enough.
    setText(*window->编辑框_监控涨跌幅, c.tolerance);

    runPass();

    EXPECT_EQ(grid().cellText(0, 3), c.price);  // updated, marked or not
    EXPECT_THAT(grid().cellText(0, 5), ::testing::EndsWith("%"));
    EXPECT_EQ(log(), c.alert ? alertLine("600000") : Text());
    EXPECT_EQ(balloon().isVisible(), c.alert);
    EXPECT_EQ(grid().cellText(0, 8), gbk(c.mark));
  }
}

// A price of 0 makes 3.5 / 0 infinite and 0 / 0 undefined; column 5 shows them as 1.#INF% and
// -1.#IND%.
TEST_F(PassTest, ZeroPriceShowsTheClassicNonNumbers) {
  quotes.setPrice("/list=sh600000", "0.00");
  quotes.setPrice("/list=sh600001", "0.00");
  addRow({"600000", "甲", "3.5", "上海证券交易所"});
  addRow({"600001", "乙", "0", "上海证券交易所"});
  runPass();
  EXPECT_EQ(grid().cellText(0, 5), "1.#INF%");
  EXPECT_EQ(grid().cellText(1, 5), "-1.#IND%");
  // An infinite distance is greater than the tolerance; an undefined one is not.
  EXPECT_EQ(log(), alertLine("600001"));
}

// 600002 is not known to the server. The pass stops there, so 600003 is never asked for and both
// later rows keep "old". The balloon shows the alerts found so far, a blank line and a failure
// line.
TEST_F(PassTest, RejectedQuoteEndsThePassWithOneMessage) {
  quotes.setPrice("/list=sh600000", "3.48");
  quotes.setPrice("/list=sh600001", "10.00");
  quotes.setPrice("/list=sh600003", "3.48");
  addRow({"600000", "浦发银行", "3.5", "上海证券交易所"});
  addRow({"600001", "测试一", "10", "上海证券交易所"});
  addRow({"600002", "未知", "3.5", "上海证券交易所"});  // the service does not know it
  addRow({"600003", "测试三", "3.5", "上海证券交易所"});
  grid().setCellText(2, 3, "old");
  grid().setCellText(3, 3, "old");

  // Starts true so that, if the message hook never runs, the later EXPECT_FALSE fails instead of
  // passing by default.
  bool busyDuringMessage = true;
  seams.answerMessages([&](const ShownMessage& shown) {
    messages.push_back(shown);
    busyDuringMessage = QApplication::overrideCursor() != nullptr;
  });
  runPass();

  EXPECT_EQ(log(), alertLine("600000") + alertLine("600001"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, gbk("对不起，获取股票600002信息错误，请检查股票代码。"));
  EXPECT_EQ(messages[0].title, gbk("错误："));
  EXPECT_EQ(messages[0].icon, MessageIcon::Error);
  EXPECT_FALSE(busyDuringMessage);
  EXPECT_EQ(balloon().text(),
            gbk("600000\r\n浦发银行\r\n600001\r\n测试一\r\n\r\n获取600002信息失败！"));
  EXPECT_TRUE(balloon().isVisible());
  EXPECT_EQ(quotes.targets(),
            (std::vector<std::string>{"/list=sh600000", "/list=sh600001", "/list=sh600002"}));
  EXPECT_EQ(grid().cellText(2, 3), "old");
  EXPECT_EQ(grid().cellText(3, 3), "old");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A 404 page, a reset connection and a cut-short body are each handled like an unknown code: one
// message, a balloon with only the failure line, and no log line.
TEST_F(PassTest, EveryKindOfFailedFetchIsARejectedQuote) {
  const std::pair<const char*, testing::Reply> faults[] = {
      {"error page", testing::Reply::withStatus(404, "Not Found", "<html>404</html>")},
      {"connection reset", testing::Reply::reset()},
      {"cut short",
       [] {
         auto reply = testing::Reply::ok(quoteAnswer("/list=sh600000", "x", "3.48"));
         // Closing after 30 body bytes delivers only part of an otherwise valid answer.
         reply.closeAfterBodyBytes = 30;
         return reply;
       }()},
  };
  addRow({"600000", "浦发银行", "3.5", "上海证券交易所"});
  for (const auto& [what, reply] : faults) {
    SCOPED_TRACE(what);
    // Cleared for each fault so the count covers this fault alone.
    messages.clear();
    quotes.setFault("/list=sh600000", reply);
    runPass();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(balloon().text(), gbk("\r\n获取600000信息失败！"));
    EXPECT_TRUE(log().empty());
  }
}

// A balloon left from earlier must go even when there are no rows and so no request.
TEST_F(PassTest, EmptyGridMakesNoRequestAndHidesTheBalloon) {
  showAlertBalloon(*window, "left from an earlier pass");
  ASSERT_TRUE(balloon().isVisible());
  runPass();
  EXPECT_FALSE(balloon().isVisible());
  EXPECT_EQ(quotes.requestCount(), 0u);
  EXPECT_TRUE(log().empty());
}

TEST_F(PassTest, PassWithoutAlertsHidesAnEarlierBalloon) {
  quotes.setPrice("/list=sh600000", "3.48");
  addRow({"600000", "浦发银行", "3.5", "上海证券交易所"});
  runPass();
  ASSERT_TRUE(balloon().isVisible());
  // 3.44 gives 1.744 %, over 0.6, so this second pass has no alert and hides the first pass's
  // balloon.
  quotes.setPrice("/list=sh600000", "3.44");
  runPass();
  EXPECT_FALSE(balloon().isVisible());
  EXPECT_EQ(grid().cellText(0, 5), "1.744186046512%");
}

TEST_F(PassTest, NextPassUsesAChangedTolerance) {
  quotes.setPrice("/list=sh600000", "3.44");
  quotes.setPrice("/list=sh600001", "3.44");
  addRow({"600000", "甲", "3.5", "上海证券交易所"});  // 1.744 %
  addRow({"600001", "乙", "3.3", "上海证券交易所"});  // -4.07 %
  runPass();
  EXPECT_TRUE(log().empty());
  // A tolerance of 5 covers both magnitudes, 1.744 and 4.07, on the next pass without restarting
  // anything.
  setText(*window->编辑框_监控涨跌幅, "5");
  runPass();
  EXPECT_EQ(log(), alertLine("600000") + alertLine("600001"));
}

// 深圳证券交易所 gives sz and 上海证券交易所 gives sh. An empty or other exchange name reuses the previous row's
// prefix, so 纽约 gets sh. The first row, with nothing before it, gets no prefix.
TEST_F(PassTest, ExchangeNameSelectsThePrefixAndOthersKeepThePrevious) {
  const struct {
    const char* code;
    const char* exchange;
    const char* target;
  } rows[] = {
      {"000001", "", "/list=000001"},  // no earlier row: no prefix at all
      {"000002", "深圳证券交易所", "/list=sz000002"},
      {"000003", "", "/list=sz000003"},
      {"600004", "上海证券交易所", "/list=sh600004"},
      {"600005", "纽约证券交易所", "/list=sh600005"},
      {"000006", "深圳证券交易所", "/list=sz000006"},
  };
  std::vector<std::string> expected;
  for (const auto& row : rows) {
    addRow({row.code, "股", "1", row.exchange});
    quotes.setPrice(row.target, "1.00");
    expected.push_back(row.target);
  }
  runPass();
  EXPECT_EQ(quotes.targets(), expected);
  EXPECT_TRUE(messages.empty());
}

// Each row's watched price equals its price, so all three alert, giving 6 balloon lines.
TEST_F(PassTest, ShenzhenRowsAllUseSz) {
  for (const char* code : {"000001", "000002", "300750"}) {
    quotes.setPrice(std::string("/list=sz") + code, "10.00");
    addRow({code, "深股", "10", "深圳证券交易所"});
  }
  runPass();
  EXPECT_EQ(quotes.targets(),
            (std::vector<std::string>{"/list=sz000001", "/list=sz000002", "/list=sz300750"}));
  EXPECT_EQ(balloon().lines().size(), 6);
}

}  // namespace
}  // namespace brindlow
