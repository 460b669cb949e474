// main() of every GUI test binary: the real widgets on Qt's offscreen platform
// (on Windows, on the system's own).
#include <gmock/gmock.h>

#include <QApplication>
#include <QLoggingCategory>
#ifdef BRINDLOW_DBUS_NOTIFICATIONS
#include <QDBusConnection>
#endif

#ifdef _WIN32
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#endif

#include "shell/application.h"
#include "shell/busy_cursor.h"
#ifdef BRINDLOW_DBUS_NOTIFICATIONS
#include "shell/desktop_notifier.h"
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#else
  // Wine hands no QT_* variable from the Unix side to a Windows program: the
  // test's own (QT_SCALE_FACTOR, ...) come as BRINDLOW_WINE_QT_*.
  constexpr std::string_view kPrefix = "BRINDLOW_WINE_";
  std::vector<std::pair<std::string, std::string> > forwarded;
  for (char** variable = _environ; variable != nullptr && *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    const std::size_t equals = entry.find('=');
    if (entry.starts_with(kPrefix) && equals != std::string_view::npos) {
      forwarded.emplace_back(entry.substr(kPrefix.size(), equals - kPrefix.size()),
                             entry.substr(equals + 1));
    }
  }
  for (const auto& [name, value] : forwarded) qputenv(name.c_str(), QByteArray(value.c_str()));
#endif
  // On Windows the tests drive Qt's own Windows platform plugin: real
  // windows of the system (under Wine, on its private X server).
  ::testing::InitGoogleMock(&argc, argv);
  QApplication app(argc, argv);
  brindlow::setUpApplication(app);
  brindlow::showBusyCursorWhileFetching();
  // Failures the tests provoke on purpose would fill the output with their
  // reasons; BRINDLOW_TEST_LOG=1 shows them.
  if (qEnvironmentVariableIsEmpty("BRINDLOW_TEST_LOG")) {
    QLoggingCategory::setFilterRules(QStringLiteral("brindlow.*=false"));
  }
  // Tests close windows one by one; none of them ends the application.
  app.setQuitOnLastWindowClosed(false);
  // Alerts of the tests never reach the desktop of whoever runs them: a
  // connection that was never opened sends nothing. Tests of the
  // notifications give a private bus of their own.
#ifdef BRINDLOW_DBUS_NOTIFICATIONS
  brindlow::setNotificationBusOverride(QDBusConnection(QStringLiteral("brindlow-tests-no-bus")));
#endif
  return RUN_ALL_TESTS();
}
