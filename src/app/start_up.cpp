#include "app/start_up.h"

#include <QApplication>
#include <filesystem>
#include <system_error>

#include "app/main_window_events.h"
#include "app/program_folder.h"
#include "shell/application.h"
#include "shell/busy_cursor.h"
#include "shell/main_window.h"

namespace brindlow {

int runProgram(int argc, char** argv) {
  // Read before Qt sees the arguments: the launcher's link is argv[0].
  const std::filesystem::path argv0 =
      argc > 0 ? std::filesystem::path(argv[0]) : std::filesystem::path();
  QApplication app(argc, argv);
  // db.mdb lives in the program's folder, wherever the program was started from.
  const std::filesystem::path folder = programFolder(argv0);
  std::error_code ignored;
  std::filesystem::current_path(folder, ignored);
  setUpApplication(app);
  showBusyCursorWhileFetching();
  openMainWindow();  // deleted on close
  app.exec();
  return 0;
}

MainWindow* openMainWindow() {
  MainWindow* window = createMainWindow();
  window->centreOnScreen();
  window->onCreated();
  window->show();
  return window;
}

}  // namespace brindlow
