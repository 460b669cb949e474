#include "app/start_up.h"

#include <QApplication>
#include <QDir>

#include "app/main_window_events.h"
#include "shell/application.h"
#include "shell/main_window.h"

namespace brindlow {

int runProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  // db.mdb lives beside the program, wherever the program was started from.
  QDir::setCurrent(QCoreApplication::applicationDirPath());
  setUpApplication(app);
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
