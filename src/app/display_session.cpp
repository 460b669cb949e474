/*
 * Picks, before Qt starts, the display platform to use on Unix other than macOS. prepareDisplay
 * builds a DisplayEnvironment from environment variables, Qt's -platform and -display options, the
 * runtime folder's wayland-0 socket and a search for Qt's Wayland plugin. It then passes that
 * environment to chooseDisplay, which depends on nothing else. The choice either leaves Qt to
 * pick, sets QT_QPA_PLATFORM to xcb or wayland, or writes a hint to out and returns false. On
 * other systems prepareDisplay returns true at once.
 */
#include "app/display_session.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string_view>

namespace brindlow {

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
namespace {

// An unset variable and an empty one both give an empty string, so callers treat the two alike.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Qt looks in its own plugin folder and in those of QT_PLUGIN_PATH and
// QT_QPA_PLATFORM_PLUGIN_PATH.
bool waylandPluginInstalled() {
  QStringList folders = {QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms")};
  for (const QString& folder :
       qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
    folders << folder + QStringLiteral("/platforms");
  }
  // This variable names a platforms folder itself, so no "/platforms" is added; when unset it adds
  // an empty entry, which the loop skips.
  folders << qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  for (const QString& folder : folders) {
    if (!folder.isEmpty() &&
        !QDir(folder).entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) {
      return true;
    }
  }
  return false;
}

}  // namespace
#endif

DisplayChoice chooseDisplay(const DisplayEnvironment& environment) {
  if (!environment.platform.empty()) {
    // A platform asked for by name (or a list to try in turn) stands; the
    // program refuses only where each of them would surely fail.
    bool waylandOnly = true;
    std::string_view rest = environment.platform;
    while (!rest.empty()) {
      // find gives npos once no ';' remains, and min turns that into the whole rest; the min on
      // the next line keeps the last removal in bounds.
      const std::size_t end = std::min(rest.find(';'), rest.size());
      const std::string_view name = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      // Example: "wayland;xcb" with a Wayland session, no plugin and no DISPLAY matches neither
      // name, and xcb clears waylandOnly, so the result is NoSession.
      if (name.starts_with("xcb")) {
        if (environment.x11) return DisplayChoice::AsQtPicks;
        waylandOnly = false;
      } else if (name.starts_with("wayland")) {
        if (environment.wayland && environment.waylandPluginInstalled) {
          return DisplayChoice::AsQtPicks;
        }
      } else if (!name.empty()) {
        return DisplayChoice::AsQtPicks;  // offscreen, vnc, eglfs and the like
      }
    }
    return waylandOnly && environment.wayland ? DisplayChoice::NoWaylandPlugin
                                              : DisplayChoice::NoSession;
  }
  if (environment.wayland && environment.waylandPluginInstalled) {
    // Qt takes Wayland in a Wayland session and X11 (XWayland) elsewhere;
    // without X11 it must be told.
    return environment.x11 ? DisplayChoice::AsQtPicks : DisplayChoice::Wayland;
  }
  // A Wayland session without the plugin but with X11 is forced to xcb.
  if (environment.x11) return DisplayChoice::X11;
  return environment.wayland ? DisplayChoice::NoWaylandPlugin : DisplayChoice::NoSession;
}

bool prepareDisplay(int argc, char** argv, std::ostream& out) {
#if !defined(Q_OS_UNIX) || defined(Q_OS_DARWIN)
  Q_UNUSED(argc);
  Q_UNUSED(argv);
  Q_UNUSED(out);
  return true;
#else
  DisplayEnvironment environment;
  environment.platform = variable("QT_QPA_PLATFORM");
  environment.x11 = !variable("DISPLAY").empty();
  // Qt reads its options with one dash or two.
  for (int i = 1; i + 1 < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument.starts_with("--")) argument.remove_prefix(1);
    if (argument == "-platform") environment.platform = argv[i + 1];
    if (argument == "-display") environment.x11 = true;
  }
  const std::string runtimeFolder = variable("XDG_RUNTIME_DIR");
  std::error_code ignored;
  environment.wayland =
      !variable("WAYLAND_DISPLAY").empty() || !variable("WAYLAND_SOCKET").empty() ||
      (!runtimeFolder.empty() &&
       std::filesystem::exists(std::filesystem::path(runtimeFolder) / "wayland-0", ignored));
  environment.waylandPluginInstalled = waylandPluginInstalled();

  // An empty argv[0] falls back to the program's name; a name with spaces is quoted so the printed
  // command line works in a shell.
  std::string program = argc > 0 && argv[0][0] != '\0' ? argv[0] : "brindlow";
  if (program.find(' ') != std::string::npos) program = "'" + program + "'";
  switch (chooseDisplay(environment)) {
    case DisplayChoice::AsQtPicks:
      return true;
    case DisplayChoice::X11:
      qputenv("QT_QPA_PLATFORM", "xcb");
      return true;
    case DisplayChoice::Wayland:
      qputenv("QT_QPA_PLATFORM", "wayland");
      return true;
    case DisplayChoice::NoSession:
      out << "brindlow: needs a graphical session (X11 or Wayland) and found none; start it "
             "from your desktop, or on a virtual display with: xvfb-run -a "
          << program << "\n";
      return false;
    case DisplayChoice::NoWaylandPlugin:
      out << "brindlow: this Wayland session has no X11 display and Qt's Wayland plugin is "
             "missing; install it with: sudo apt install qt6-wayland\n";
      return false;
  }
  // Reached only if chooseDisplay returns a value outside the listed cases.
  return true;
#endif
}

}  // namespace brindlow
