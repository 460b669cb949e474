/*
 * Checks which display platform the program picks, in two ways. chooseDisplay gets each
 * DisplayCase of the table as a gtest parameter, and its answer is compared with the expected
 * DisplayChoice. Then the built program is started as a child process with the display variables
 * removed, to see how it ends. The table covers sessions with no platform named, platforms that
 * need no display, a named platform and a semicolon-separated list of them.
 */
#include <gmock/gmock.h>

#include <QProcess>
#include <algorithm>
#include <ostream>
#include <string>

#include "app/display_session.h"
#include "platform_expectations.h"

#include "support_temp_dir.h"

namespace brindlow {
namespace {

// One row of the table: what names the case, environment is what chooseDisplay reads, and choice
// is the answer it must give.
struct DisplayCase {
  const char* what;
  DisplayEnvironment environment;
  DisplayChoice choice;
};

// gtest finds a PrintTo beside the parameter's type, so failure output shows the case's
// description instead of the struct's raw bytes.
void PrintTo(const DisplayCase& displayCase, std::ostream* out) { *out << displayCase.what; }

class ChooseDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ChooseDisplay, FollowsTheSession) {
  EXPECT_EQ(chooseDisplay(GetParam().environment), GetParam().choice) << GetParam().what;
}

// platform, x11, wayland, Wayland plugin installed
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseDisplay,
    ::testing::Values(
        DisplayCase{"X11 session", {"", true, false, false}, DisplayChoice::X11},
        DisplayCase{"X11 session, plugin installed", {"", true, false, true}, DisplayChoice::X11},
        DisplayCase{"Wayland with XWayland and the plugin: Qt picks",
                    {"", true, true, true},
                    DisplayChoice::AsQtPicks},
        DisplayCase{"Wayland with XWayland, no plugin: X11 without a warning",
                    {"", true, true, false},
                    DisplayChoice::X11},
        DisplayCase{
            "Wayland alone with the plugin", {"", false, true, true}, DisplayChoice::Wayland},
        DisplayCase{"Wayland alone without the plugin",
                    {"", false, true, false},
                    DisplayChoice::NoWaylandPlugin},
        DisplayCase{"no display", {"", false, false, true}, DisplayChoice::NoSession},
        DisplayCase{"offscreen needs no display",
                    {"offscreen", false, false, false},
                    DisplayChoice::AsQtPicks},
        DisplayCase{"vnc needs no display",
                    {"vnc:size=800x600", false, false, false},
                    DisplayChoice::AsQtPicks},
        DisplayCase{
            "xcb asked for with a display", {"xcb", true, true, true}, DisplayChoice::AsQtPicks},
        DisplayCase{
            "xcb asked for without one", {"xcb", false, true, true}, DisplayChoice::NoSession},
        DisplayCase{"wayland asked for without the plugin",
                    {"wayland", true, true, false},
                    DisplayChoice::NoWaylandPlugin},
        DisplayCase{"wayland asked for without a compositor",
                    {"wayland", true, false, true},
                    DisplayChoice::NoSession},
        DisplayCase{"a list: the second works",
                    {"wayland;xcb", true, false, false},
                    DisplayChoice::AsQtPicks},
        DisplayCase{
            "a list: none works", {"wayland;xcb", false, false, true}, DisplayChoice::NoSession}));

// The built program itself, started without any display: one line that says
// what it needs and how to start it on a virtual display, and status 1
// instead of Qt's abort.
TEST(NoDisplay, TheProgramSaysSoInOneLineAndEndsWithStatusOne) {
  if (testing::kOnWindows) GTEST_SKIP() << "Windows always has its desktop";
  // A fresh, empty runtime directory as XDG_RUNTIME_DIR leaves no Wayland socket to be found
  // there, so no session is left once the display variables are gone.
  testing::TempDir runtime;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too, since a value like offscreen needs no display (as the table shows)
  // and the program would then not stop this way.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"}) {
    env.remove(QString::fromLatin1(name));
  }
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path().string()));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(BRINDLOW_PROGRAM), {});
  // A program that hangs instead of ending fails here after 30 seconds rather than blocking the
  // run.
  ASSERT_TRUE(program.waitForFinished(30000));
  // NormalExit together with code 1 means the program returned by itself; an abort would report
  // CrashExit.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  const std::string error = program.readAllStandardError().toStdString();
  EXPECT_THAT(error, ::testing::StartsWith("brindlow: needs a graphical session"));
  EXPECT_THAT(error, ::testing::HasSubstr("xvfb-run -a " BRINDLOW_PROGRAM));
  // Exactly one newline means the whole message, xvfb-run hint included, sits on a single line.
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
}

}  // namespace
}  // namespace brindlow
