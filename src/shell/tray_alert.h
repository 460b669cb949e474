#pragma once
// Alerts outside the program where the desktop has no D-Bus notification
// service (Windows): the tray icon's own message, which the desktop shows
// beside the tray while the main window is covered or minimised.

#include <QString>

#include "shell/values/text.h"

namespace brindlow {

class TrayIcon;

// The message for an alert text: UTF-8, one line per CR LF, without the
// final line break. Plain text: the tray shows no markup.
QString trayAlertText(const Text& alertText);

// Shows the alert as the tray icon's message; without a tray, nothing.
void showTrayAlert(TrayIcon& tray, const Text& alertText);

}  // namespace brindlow
