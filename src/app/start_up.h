#pragma once
// Start-up: the program's folder becomes the current directory, the main
// window is built with its events wired, its creation event runs, it is shown,
// and the event loop runs until the last window is gone.

namespace brindlow {

class MainWindow;

// The main window built with its events wired, centred, its creation event
// raised (db.mdb of the current directory opened) and shown.
MainWindow* openMainWindow();

// The whole program; returns its exit status, which is always 0.
int runProgram(int argc, char** argv);

}  // namespace brindlow
