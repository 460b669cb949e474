// Desktop notifications against a notification service of the test's own on a
// private session bus.
#include <gmock/gmock.h>

#include <QApplication>
#include <QTest>

#include "eventually.h"
#include "notification_service.h"
#include "seam_guard.h"
#include "shell/desktop_notifier.h"
#include "shell/values/codepage.h"

namespace brindlow {
namespace {

// An alert with its expected notification body.
struct BodyCase {
  const char* alert;  // UTF-8; becomes GBK
  const char* body;   // UTF-8
};

TEST(NotificationBody, LineBreaksBecomeNewlinesAndMarkupIsEscaped) {
  // Every CR LF or lone CR becomes \n. One trailing break is dropped, and a leading one is kept.
  // &, < and > are escaped as markup, and an entity already in the text is escaped again.
  const BodyCase cases[] = {
      {"600000\r\n浦发银行\r\n601288\r\n农业银行\r\n", "600000\n浦发银行\n601288\n农业银行"},
      // The failure entry opens with a line break, as in the balloon.
      {"\r\n获取600000信息失败！", "\n获取600000信息失败！"},
      {"000001\r\nA&B <ST>\r\n", "000001\nA&amp;B &lt;ST&gt;"},
      {"&lt;", "&amp;lt;"},
      {"a\rb\r\n\r\n", "a\nb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alert);
    EXPECT_EQ(notificationBody(gbk(c.alert)), QString::fromUtf8(c.body));
  }
}

class DesktopNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp needs the private bus running and the fake service registered, then points the
    // notifier seam at a connection to that bus.
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
    ASSERT_TRUE(service.isRegistered());
    seams.useNotificationBus(bus.connect(QStringLiteral("notifier")));
  }

  // Notifies and waits until the service has had its say.
  void notify(DesktopNotifier& notifier, const char* alert, TextArray codes, bool sound) {
    notifier.notify(gbk(alert), codes, sound);
    // notify works asynchronously and busy() stays true until the service has answered, so this
    // waits.
    ASSERT_EVENTUALLY(!notifier.busy());
  }

  testing::SeamGuard seams;
  testing::PrivateSessionBus bus;
  // Built from `bus`, so it must be declared after it; destruction runs in reverse, the service
  // before the bus.
  testing::FakeNotificationService service{bus};
};

TEST_F(DesktopNotifierTest, ASoundingAlertThenSilentUpdatesInPlaceThenClose) {
  DesktopNotifier notifier;
  notify(notifier, "600000\r\n浦发银行\r\n601288\r\n农业银行\r\n", {"600000", "601288"}, true);
  ASSERT_EQ(service.calls().size(), 1u);
  const testing::NotifyCall first = service.calls()[0];
  EXPECT_EQ(first.appName, "Brindlow");
  EXPECT_EQ(first.summary, "Brindlow");
  EXPECT_EQ(first.body, QString::fromUtf8("600000\n浦发银行\n601288\n农业银行"));
  EXPECT_EQ(first.appIcon, "org.example.brindlow.Brindlow");
  // The first sounding alert has replacesId 0, so the service hands out a new id, and it asks for
  // a sound through "sound-name".
  EXPECT_EQ(first.replacesId, 0u);
  EXPECT_TRUE(first.actions.isEmpty());  // the service offers none
  EXPECT_EQ(first.expireTimeout, -1);
  EXPECT_EQ(first.hints.value(QStringLiteral("sound-name")).toString(), "message-new-instant");
  EXPECT_FALSE(first.hints.contains(QStringLiteral("suppress-sound")));
  EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(),
            "org.example.brindlow.Brindlow");

  // Fewer shares: the same notification, silent.
  notify(notifier, "601288\r\n农业银行\r\n", {"601288"}, false);
  ASSERT_EQ(service.calls().size(), 2u);
  const testing::NotifyCall update = service.calls()[1];
  EXPECT_EQ(update.body, QString::fromUtf8("601288\n农业银行"));
  // A silent update reuses the service's id and suppresses the sound instead of naming one.
  EXPECT_EQ(update.replacesId, first.answeredId);
  EXPECT_EQ(update.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
  EXPECT_FALSE(update.hints.contains(QStringLiteral("sound-name")));

  // The same text again changes nothing on the desktop: no call.
  notify(notifier, "601288\r\n农业银行\r\n", {"601288"}, false);
  // A sounding alert replaces it too, rather than stacking beside it.
  notify(notifier, "600000\r\n浦发银行\r\n601288\r\n农业银行\r\n", {"600000", "601288"}, true);
  // Only three calls were made, so the repeated identical text sent nothing.
  ASSERT_EQ(service.calls().size(), 3u);
  EXPECT_EQ(service.calls()[2].replacesId, first.answeredId);

  notifier.close();
  ASSERT_EVENTUALLY(!notifier.busy());
  // The second close makes no call because nothing is shown.
  notifier.close();  // nothing shows any more: no call
  ASSERT_EVENTUALLY(!notifier.busy());
  QTest::qWait(50);
  EXPECT_THAT(service.closed(), ::testing::ElementsAre(first.answeredId));
  // Capabilities are asked for once, before the first Notify.
  EXPECT_THAT(service.history(), ::testing::ElementsAre("GetCapabilities", "Notify", "Notify",
                                                        "Notify", "CloseNotification"));

  // After the close a new notification begins.
  notify(notifier, "600000\r\n浦发银行\r\n", {"600000"}, true);
  ASSERT_EQ(service.calls().size(), 4u);
  // After the close, replacesId is back to 0, so a fresh notification is shown.
  EXPECT_EQ(service.calls()[3].replacesId, 0u);
}

TEST_F(DesktopNotifierTest, ANotificationTheUserDismissedComesBackOnlyWithASound) {
  DesktopNotifier notifier;
  notify(notifier, "600000\r\n浦发银行\r\n601288\r\n农业银行\r\n", {"600000", "601288"}, true);
  ASSERT_EQ(service.calls().size(), 1u);
  service.dismiss(service.calls()[0].answeredId);
  // The dismissal signal must reach the notifier before the next request.
  QTest::qWait(100);  // the signal crosses the bus
  notify(notifier, "601288\r\n农业银行\r\n", {"601288"}, false);
  notifier.close();
  ASSERT_EVENTUALLY(!notifier.busy());
  QTest::qWait(50);
  // Once dismissed, a silent update and a close make no calls.
  EXPECT_EQ(service.calls().size(), 1u);
  EXPECT_TRUE(service.closed().empty());

  notify(notifier, "600000\r\n浦发银行\r\n", {"600000"}, true);
  ASSERT_EQ(service.calls().size(), 2u);
  // A sounding alert shows it again as a new notification.
  EXPECT_EQ(service.calls()[1].replacesId, 0u);
}

TEST_F(DesktopNotifierTest, RequestsDuringACallWaitOnlyTheNewestGoesAndKeepsItsSound) {
  DesktopNotifier notifier;
  notifier.notify(gbk("1"), {"1"}, true);  // waits for the service's capabilities
  notifier.notify(gbk("2"), {"2"}, false);
  // Requests made while a call is pending replace one another, and only the newest is sent. It
  // keeps the sound of any request it replaced, so "3" goes out with "sound-name".
  notifier.notify(gbk("3"), {"3"}, false);
  ASSERT_EVENTUALLY(!notifier.busy());
  QTest::qWait(50);
  ASSERT_EQ(service.calls().size(), 1u);
  EXPECT_EQ(service.calls()[0].body, "3");
  EXPECT_TRUE(service.calls()[0].hints.contains(QStringLiteral("sound-name")));

  notifier.notify(gbk("4"), {"4"}, true);  // goes at once
  notifier.notify(gbk("5"), {"5"}, false);
  // Capabilities are known now, so "4" went at once; the close replaced "5", so "5" is never sent
  // and one close follows.
  notifier.close();  // the newest request wins
  ASSERT_EVENTUALLY(!notifier.busy());
  QTest::qWait(50);
  ASSERT_EQ(service.calls().size(), 2u);
  EXPECT_EQ(service.calls()[1].body, "4");
  EXPECT_EQ(service.closed().size(), 1u);
}

TEST_F(DesktopNotifierTest, ActionsWhereTheServiceOffersThem) {
  service.setCapabilities({QStringLiteral("body"), QStringLiteral("actions")});
  DesktopNotifier notifier;
  std::vector<TextArray> silenced;
  int activated = 0;
  QObject::connect(&notifier, &DesktopNotifier::silenceRequested,
                   [&](const TextArray& codes) { silenced.push_back(codes); });
  QObject::connect(&notifier, &DesktopNotifier::activated, [&] { ++activated; });

  notify(notifier, "600000\r\n浦发银行\r\n601288\r\n农业银行\r\n", {"600000", "601288"}, true);
  ASSERT_EQ(service.calls().size(), 1u);
  const QStringList actions = service.calls()[0].actions;
  // Actions alternate key and label: "default" first, then the silence action's key and its label.
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0], "default");
  EXPECT_EQ(actions[3], QString::fromUtf8("此次不再提示"));
  const uint id = service.calls()[0].answeredId;

  // Another program's notification, and keys we never offered, are not ours.
  service.invokeAction(id + 100, actions[2]);
  service.invokeAction(id, QStringLiteral("unknown"));
  // Only the default key on our own id counts, so `activated` rises once and nothing is silenced.
  service.invokeAction(id, actions[0]);
  ASSERT_EVENTUALLY(activated == 1);
  EXPECT_TRUE(silenced.empty());

  // The shares of the notification as it is now.
  notify(notifier, "601288\r\n农业银行\r\n", {"601288"}, false);
  // The silence action reports the codes of the notification as it is after the update: just
  // 601288.
  service.invokeAction(id, actions[2]);
  ASSERT_EVENTUALLY(silenced.size() == 1u);
  EXPECT_THAT(silenced[0], ::testing::ElementsAre("601288"));
}

TEST(DesktopNotifierWithoutService, NothingHappensAndNothingIsShown) {
  testing::SeamGuard seams;
  seams.recordMessages();
  testing::PrivateSessionBus bus;  // a session bus, but no notification service on it
  ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
  struct Case {
    const char* what;
    QDBusConnection connection;
  };
  const Case cases[] = {
      {"no service", bus.connect(QStringLiteral("notifier-without-service"))},
      {"no session bus", QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                       QStringLiteral("notifier-without-bus"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seams.useNotificationBus(c.connection);
    DesktopNotifier notifier;
    // Without a service or without a bus, the requests and the close still finish. Nothing is
    // recorded as a message, and no modal dialog opens.
    notifier.notify(gbk("600000\r\n浦发银行\r\n"), {"600000"}, true);
    notifier.notify(gbk("601288\r\n农业银行\r\n"), {"601288"}, false);
    notifier.close();
    ASSERT_EVENTUALLY(!notifier.busy());
    EXPECT_TRUE(seams.messages().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  // The named connection stays registered until disconnected by name.
  QDBusConnection::disconnectFromBus(QStringLiteral("notifier-without-bus"));
}

}  // namespace
}  // namespace brindlow
