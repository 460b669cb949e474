#pragma once
// Where a failure's reason goes: one Qt logging category per area, written to
// standard error. The windows show only the program's own texts; these lines
// say why (SQLite's message, curl's code and text, the HTTP status).
// QT_LOGGING_RULES="brindlow.*=false" silences them.

#include <QLoggingCategory>

namespace brindlow {

Q_DECLARE_LOGGING_CATEGORY(lcStore)   // "brindlow.store": db.mdb
Q_DECLARE_LOGGING_CATEGORY(lcHttp)    // "brindlow.http": a fetch that failed
Q_DECLARE_LOGGING_CATEGORY(lcQuotes)  // "brindlow.quotes": a rejected quote
Q_DECLARE_LOGGING_CATEGORY(lcCharts)  // "brindlow.charts": a chart left blank
// "brindlow.desktop": the desktop around the program (notifications, the
// tray, Qt's translations); its lines are debug lines, since nothing there is
// the user's concern.
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

}  // namespace brindlow
