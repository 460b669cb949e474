// What the desktop hears of the passes: one sound when the alerts gain a
// share, silent updates in place, a close when they are gone, and nothing
// while the quotes say the market is shut.
#include <gmock/gmock.h>

#include <QTest>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "eventually.h"
#include "monitor/desktop_alerts.h"
#include "monitor_fixture.h"
#include "notification_service.h"
#include "shell/desktop_notifier.h"

namespace brindlow {
namespace {

// What one pass gave on the bus: "sound" or "update" (a Notify with or
// without the sound), "close", or "-" for nothing.
std::string whatCame(const testing::FakeNotificationService& service, std::size_t callsBefore,
                     std::size_t closedBefore) {
  // Each Notify since the counts becomes "sound" when it has a sound-name hint and no
  // suppress-sound, "update" when it has suppress-sound and no sound-name, and "confused"
  // otherwise, so mixed hints fail any expected string. Closes are added after all Notifies, so a
  // close and a Notify in one pass read "sound+close" whichever came first.
  std::string what;
  for (std::size_t i = callsBefore; i < service.calls().size(); ++i) {
    const testing::NotifyCall& call = service.calls()[i];
    what += what.empty() ? "" : "+";
    const bool sound = call.hints.contains(QStringLiteral("sound-name"));
    const bool silent = call.hints.value(QStringLiteral("suppress-sound")).toBool();
    what += sound && !silent ? "sound" : !sound && silent ? "update" : "confused";
  }
  for (std::size_t i = closedBefore; i < service.closed().size(); ++i) {
    what += what.empty() ? "close" : "+close";
  }
  return what.empty() ? "-" : what;
}

// The fake service is built on the bus given to it, so the bus is declared before it; SetUp sends
// the notification seam over a connection to that bus named "alerts".
class DesktopAlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
    ASSERT_TRUE(service.isRegistered());
    seams.useNotificationBus(bus.connect(QStringLiteral("alerts")));
  }

  testing::SeamGuard seams;
  testing::PrivateSessionBus bus;
  testing::FakeNotificationService service{bus};
};

struct Pass {
  // "restart" makes the step a call to monitoringSwitched(true) instead of a finished pass.
  const char* codes;  // the alert set, codes separated by spaces; "restart": the switch
  bool live;
  const char* expected;
};

struct Sequence {
  const char* what;
  std::vector<Pass> passes;
};

TEST_F(DesktopAlertsTest, PassSequencesAndTheNotificationsTheyGive) {
  const Sequence sequences[] = {
      {"a share resting in its band sounds once",
       {{"600000", true, "sound"}, {"600000", true, "-"}, {"600000", true, "-"}}},
      {"a share joining sounds, one leaving updates in place, none left closes",
       {{"600000", true, "sound"},
        {"600000 000001", true, "sound"},
        {"000001", true, "update"},
        {"", true, "close"},
        {"", true, "-"}}},
      {"a share that left its band and came back is new",
       {{"600000 000001", true, "sound"},
        {"000001", true, "update"},
        {"600000 000001", true, "sound"},
        {"000001 600000", true, "update"}}},  // the same shares, the text in another order
      {"a shut market gives nothing, and its end counts as a start",
       {{"600000", false, "-"},
        {"600000", true, "sound"},
        {"600000", false, "-"},
        {"600000 000001", false, "-"},
        {"600000", true, "sound"},
        {"", false, "close"},
        {"600000", false, "-"}}},
      {"the first pass after monitoring starts is new",
       {{"600000", true, "sound"}, {"restart", true, "-"}, {"600000", true, "sound"}}},
  };
  // Each sequence builds its own notifier and DesktopAlerts, so what one sequence has seen never
  // carries into the next. The two callbacks just forward notify and close to the notifier.
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    DesktopNotifier notifier;
    DesktopAlerts alerts({[&](const Text& text, const TextArray& codes, bool sound) {
                            notifier.notify(text, codes, sound);
                          },
                          [&] { notifier.close(); }},
                         nullptr);
    int n = 0;
    for (const Pass& pass : sequence.passes) {
      SCOPED_TRACE(::testing::Message() << "pass " << ++n << ": " << pass.codes);
      // The counts are taken before the step, so whatCame reports only what this step added.
      const std::size_t calls = service.calls().size();
      const std::size_t closed = service.closed().size();
      if (std::string(pass.codes) == "restart") {
        alerts.monitoringSwitched(true);
      } else {
        PassAlerts found;
        std::istringstream codes(pass.codes);
        for (std::string code; codes >> code;) {
          found.codes.push_back(code);
          // The text lists the codes in the order given, so "000001 600000" after "600000 000001"
          // changes only the text and the order, not the set of shares.
          found.text += code + "\r\n" + gbk("股份") + code + "\r\n";
        }
        found.live = pass.live;
        // One flag drives both live and marketOpen; the sequences never set them apart.
        found.marketOpen = pass.live;
        alerts.passFinished(found);
      }
      // The test waits until the notifier is idle, so each step's calls are counted only once they
      // are done.
      ASSERT_EVENTUALLY(!notifier.busy());
      EXPECT_EQ(whatCame(service, calls, closed), pass.expected);
    }
    // Closing at the end leaves no notification shown by this sequence when the next one starts.
    notifier.close();
    ASSERT_EVENTUALLY(!notifier.busy());
  }
}

// The quotes of a real pass decide, by their date and time against the
// market's clock; the balloon and the log go on whatever they say.
class StampedPassTest : public MonitorTest {
 protected:
  // The watched row at 7.25 against the served 7.21 is an alert in every case. Only the quote's
  // stamp against the market's clock changes between cases, and with it whether the desktop hears
  // of it.
  void SetUp() override {
    MonitorTest::SetUp();
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
    ASSERT_TRUE(service.isRegistered());
    seams.useNotificationBus(bus.connect(QStringLiteral("program")));
    addRow({"600000", "浦发银行", "7.25", "上海证券交易所"});
    quotes.setPrice("/list=sh600000", "7.21");
  }

  testing::PrivateSessionBus bus;
  testing::FakeNotificationService service{bus};
  QuoteServer quotes;
};

struct StampCase {
  const char* what;
  const char* date;
  const char* time;
  MarketInstant now;
  const char* zone;  // the machine's time zone (TZ), or null
  bool notified;
};

TEST_F(StampedPassTest, OnlyLiveQuotesNotify) {
  const StampCase cases[] = {
      {"morning session", "2017-05-15", "10:00:00", beijingInstant(2017, 5, 15, 10, 0, 3), nullptr,
       true},
      {"afternoon session", "2017-05-15", "14:59:57", beijingInstant(2017, 5, 15, 15, 0, 0),
       nullptr, true},
      {"the close's last figures", "2017-05-15", "15:00:03", beijingInstant(2017, 5, 15, 15, 1, 0),
       nullptr, true},
      {"after the close", "2017-05-15", "15:00:03", beijingInstant(2017, 5, 15, 15, 10, 0), nullptr,
       false},
      {"lunch", "2017-05-15", "11:30:00", beijingInstant(2017, 5, 15, 12, 10, 0), nullptr, false},
      {"the opening auction", "2017-05-15", "09:25:00", beijingInstant(2017, 5, 15, 9, 27, 0),
       nullptr, false},
      {"Friday's quote on a Monday", "2017-05-12", "14:59:57",
       beijingInstant(2017, 5, 15, 10, 0, 0), nullptr, false},
      // 22:00 on the 14th in New York is 10:00 on the 15th in Beijing.
      {"a machine in New York", "2017-05-15", "10:00:00", beijingInstant(2017, 5, 15, 10, 0, 3),
       "EST5EDT,M3.2.0,M11.1.0", true},
      {"a machine in New York, yesterday's date there", "2017-05-14", "10:00:00",
       beijingInstant(2017, 5, 15, 10, 0, 3), "EST5EDT,M3.2.0,M11.1.0", false},
  };
  // The zone in force before the loop is kept so every case can restore it. An unset TZ is
  // restored as unset, not as an empty value.
  const char* savedZone = std::getenv("TZ");
  const std::string saved = savedZone != nullptr ? savedZone : "";
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.what);
    // tzset runs in every case, so the C library's conversions use the zone just set or the one
    // restored after the previous case.
    if (c.zone != nullptr) ::setenv("TZ", c.zone, 1);
    ::tzset();
    quotes.setStamp(c.date, c.time);
    seams.pinMarketClock(c.now);
    // Clicking the button starts monitoring, so the pass counts as the first after a start; the
    // click after the checks stops it again for the next case.
    QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);  // every case a first pass
    const std::size_t calls = service.calls().size();
    const Text logBefore = log();
    runPass();
    // The short wait gives a Notify from the pass time to reach the fake service before the count.
    QTest::qWait(100);
    // A live stamp gives exactly one Notify, any other none; the balloon and the log line come
    // either way.
    EXPECT_EQ(service.calls().size(), calls + (c.notified ? 1u : 0u));
    EXPECT_TRUE(balloon().isVisible());
    EXPECT_EQ(log(), logBefore + alertLine("600000"));
    QTest::mouseClick(window->按钮_开始监控, Qt::LeftButton);
    if (savedZone != nullptr) {
      ::setenv("TZ", saved.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // No message box came up in any case.
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace brindlow
