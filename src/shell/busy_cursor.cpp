/*
 * Ties the application's override cursor to the fetch engine's in-flight count.
 */
#include "shell/busy_cursor.h"

#include <QApplication>

#include "quotes/fetch_engine.h"

namespace brindlow {

void showBusyCursorWhileFetching() {
  FetchEngine& engine = FetchEngine::instance();
  // The static connection makes repeated calls do nothing. busy keeps one setOverrideCursor for
  // each restore, since Qt stacks override cursors.
  static QMetaObject::Connection connection;
  if (connection) return;
  connection = QObject::connect(&engine, &FetchEngine::inFlightChanged, qApp, [](int count) {
    static bool busy = false;
    if (count > 0 && !busy) {
      QApplication::setOverrideCursor(Qt::BusyCursor);
      busy = true;
    } else if (count == 0 && busy) {
      QApplication::restoreOverrideCursor();
      busy = false;
    }
  });
}

}  // namespace brindlow
