/*
 * Turns a GBK alert text into plain tray message text, shows it on the tray icon, then emits
 * messageShown with the same text.
 */
#include "shell/tray_alert.h"

#include <QSystemTrayIcon>

#include "shell/qt_text.h"
#include "shell/tray_icon.h"

namespace brindlow {

QString trayAlertText(const Text& alertText) {
  QString text = toQString(alertText);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Only one trailing break is dropped: "a\r\n\r\n" becomes "a\n\n", then "a\n".
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

void showTrayAlert(TrayIcon& tray, const Text& alertText) {
  QSystemTrayIcon* icon = tray.icon();
  if (icon == nullptr) return;
  const QString text = trayAlertText(alertText);
  icon->showMessage(QStringLiteral("Brindlow"), text, QSystemTrayIcon::Information);
  emit tray.messageShown(text);
}

}  // namespace brindlow
