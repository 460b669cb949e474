#pragma once
// Before Qt opens its platform. Without any display Qt aborts with a message
// about reinstalling the application; the program says instead, in one line,
// what it needs. Where Qt would try Wayland but its Wayland plugin is not
// installed, the program runs on X11 without Qt's warning about the plugin.

#include <iosfwd>
#include <string>

namespace brindlow {

// What decides where Qt can open windows.
struct DisplayEnvironment {
  std::string platform;  // -platform argument, else QT_QPA_PLATFORM; "" for Qt's choice
  bool x11 = false;      // DISPLAY set, or a -display argument
  bool wayland = false;  // WAYLAND_DISPLAY or WAYLAND_SOCKET set, or the default socket there
  bool waylandPluginInstalled = false;
};

enum class DisplayChoice {
  AsQtPicks,        // Qt's own choice, or the platform asked for, stands
  X11,              // run on X11
  Wayland,          // run on Wayland
  NoSession,        // no display to open a window on
  NoWaylandPlugin,  // only a Wayland display, and Qt's Wayland plugin is missing
};

DisplayChoice chooseDisplay(const DisplayEnvironment& environment);

// Reads the environment and the arguments and follows chooseDisplay: sets
// QT_QPA_PLATFORM for X11 or Wayland, or writes the reason in one line to
// `out` and returns false, so that the program ends with status 1. Only on
// systems where Qt runs on X11 or Wayland; elsewhere always true.
bool prepareDisplay(int argc, char** argv, std::ostream& out);

}  // namespace brindlow
