/*
 * Defines the declared categories. Each enables info and higher by default, so debug lines need a
 * logging rule to show.
 */
#include "shell/logging.h"

namespace brindlow {

Q_LOGGING_CATEGORY(lcStore, "brindlow.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHttp, "brindlow.http", QtInfoMsg)
Q_LOGGING_CATEGORY(lcQuotes, "brindlow.quotes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCharts, "brindlow.charts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "brindlow.desktop", QtInfoMsg)

}  // namespace brindlow
