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

struct BodyCase {
  const char* alert;  // UTF-8; becomes GBK
  const char* body;   // UTF-8
};

TEST(NotificationBody, LineBreaksBecomeNewlinesAndMarkupIsEscaped) {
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
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon: " << bus.error();
    ASSERT_TRUE(service.isRegistered());
    seams.useNotificationBus(bus.connect(QStringLiteral("notifier")));
  }

  testing::SeamGuard seams;
  testing::PrivateSessionBus bus;
  testing::FakeNotificationService service{bus};
};

TEST_F(DesktopNotifierTest, SendsTheAlertAndReplacesItsOwnLastNotification) {
  DesktopNotifier notifier;
  notifier.notify(gbk("600000\r\n浦发银行\r\n"));
  ASSERT_EVENTUALLY(service.calls().size() == 1u);
  ASSERT_EVENTUALLY(!notifier.busy());
  notifier.notify(gbk("601288\r\n农业银行\r\n"));
  ASSERT_EVENTUALLY(service.calls().size() == 2u);

  const testing::NotifyCall& first = service.calls()[0];
  EXPECT_EQ(first.appName, "Brindlow");
  EXPECT_EQ(first.summary, "Brindlow");
  EXPECT_EQ(first.body, QString::fromUtf8("600000\n浦发银行"));
  EXPECT_EQ(first.appIcon, "org.example.brindlow.Brindlow");
  EXPECT_EQ(first.replacesId, 0u);
  EXPECT_TRUE(first.actions.isEmpty());
  EXPECT_EQ(first.expireTimeout, -1);
  EXPECT_EQ(first.hints.value(QStringLiteral("sound-name")).toString(), "message-new-instant");
  EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(),
            "org.example.brindlow.Brindlow");

  const testing::NotifyCall& second = service.calls()[1];
  EXPECT_EQ(second.body, QString::fromUtf8("601288\n农业银行"));
  EXPECT_EQ(second.replacesId, first.answeredId);
}

TEST_F(DesktopNotifierTest, AlertsDuringACallWaitAndOnlyTheNewestIsSent) {
  DesktopNotifier notifier;
  notifier.notify(gbk("1"));
  notifier.notify(gbk("2"));  // the first call's id is not known yet
  notifier.notify(gbk("3"));
  ASSERT_EVENTUALLY(!notifier.busy());
  QTest::qWait(50);
  ASSERT_EQ(service.calls().size(), 2u);
  EXPECT_EQ(service.calls()[0].body, "1");
  EXPECT_EQ(service.calls()[1].body, "3");
  // It replaces the first rather than stacking beside it.
  EXPECT_EQ(service.calls()[1].replacesId, service.calls()[0].answeredId);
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
    notifier.notify(gbk("600000\r\n浦发银行\r\n"));
    notifier.notify(gbk("601288\r\n农业银行\r\n"));
    ASSERT_EVENTUALLY(!notifier.busy());
    EXPECT_TRUE(seams.messages().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("notifier-without-bus"));
}

}  // namespace
}  // namespace brindlow
