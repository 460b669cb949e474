/*
 * Runs the program from start until the event loop ends. runProgram keeps argv[0] before
 * QApplication is built, makes the program folder current, and only then converts db.mdb and opens
 * the main window, since both find db.mdb through the current directory.
 */
#include "app/start_up.h"

#include <QApplication>
#include <filesystem>
#include <system_error>

#include "app/main_window_events.h"
#include "app/program_folder.h"
#include "shell/application.h"
#include "shell/busy_cursor.h"
#include "shell/logging.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/values/codepage.h"
#include "watchlist/watch_list_transfer.h"

namespace brindlow {

int runProgram(int argc, char** argv) {
  // Read before Qt sees the arguments: the launcher's link is argv[0].
  const std::filesystem::path argv0 =
      argc > 0 ? std::filesystem::path(argv[0]) : std::filesystem::path();
  QApplication app(argc, argv);
  // db.mdb lives in the program's folder, wherever the program was started from.
  const std::filesystem::path folder = programFolder(argv0);
  std::error_code ignored;
  // A failed change of directory is ignored; db.mdb is then looked for in whatever directory the
  // program was started from.
  std::filesystem::current_path(folder, ignored);
  setUpApplication(app);
  showBusyCursorWhileFetching();
  convertAccessDatabase();
  openMainWindow();  // deleted on close
  // The loop's result is discarded, so the status is always 0.
  app.exec();
  return 0;
}

void convertAccessDatabase() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return;
  const transfer::Conversion done = transfer::convertAccessDatabase(folder / "db.mdb");
  switch (done.result) {
    case transfer::Conversion::Result::NotAccess:
      return;
    case transfer::Conversion::Result::Failed:
      qCWarning(lcStore,
                "db.mdb is an Access database that could not be converted, and is left "
                "as it was: %s",
                done.error.c_str());
      return;
    case transfer::Conversion::Result::Converted: {
      const std::u8string kept = done.keptAs.u8string();
      // The kept file's path is copied byte for byte from its UTF-8 form into the message before
      // the whole line goes through gbk.
      showMessage(gbk("db.mdb 是 Access 数据库文件，已转换为本程序的数据库，共 " +
                      std::to_string(done.rows) + " 行。原来的 Access 文件保存为：\n" +
                      std::string(kept.begin(), kept.end())));
      return;
    }
  }
}

MainWindow* openMainWindow() {
  MainWindow* window = createMainWindow();
  window->centreOnScreen();
  window->onCreated();
  window->show();
  return window;
}

}  // namespace brindlow
