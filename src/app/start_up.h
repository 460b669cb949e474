#pragma once
// Start-up: the program's folder becomes the current directory, the main
// window is built with its events wired, its creation event runs, it is shown,
// and the event loop runs until the last window is gone.

namespace brindlow {

class MainWindow;

// The main window built with its events wired, centred, its creation event
// raised (db.mdb of the current directory opened) and shown.
MainWindow* openMainWindow();

// When db.mdb in the current directory is an Access file, turns it into the
// program's own SQLite db.mdb with the same rows, keeps the Access file beside
// it as db.mdb.access and tells the user once in a message box. A conversion
// that fails leaves the Access file as it was and says why on standard error;
// the database then fails to open as any unreadable db.mdb does.
void convertAccessDatabase();

// The whole program; returns its exit status, which is always 0.
int runProgram(int argc, char** argv);

}  // namespace brindlow
