#pragma once
// The one place that knows every feature: it builds the main window and
// connects each of its events to the feature that handles it.

namespace brindlow {

class MainWindow;

// A new main window (deleted when it is closed) whose buttons, menu, grid,
// timer and creation event are connected to the watch list, the quote panel,
// monitoring and the charts. The caller raises the creation event and shows it.
MainWindow* createMainWindow();

}  // namespace brindlow
