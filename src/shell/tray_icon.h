#pragma once
// The program's icon in the desktop's system tray, where there is one: its
// tooltip names the program and whether monitoring runs, and a click brings
// the main window forward. Without a tray there is no icon and nothing else.

#include <QObject>
#include <QPointer>
#include <optional>

class QSystemTrayIcon;
class QWidget;

namespace brindlow {

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  // `window` is the one a click brings forward; the icon lives as long as
  // this object, which the window may own.
  explicit TrayIcon(QWidget& window, QObject* parent = nullptr);
  ~TrayIcon() override;

  // The tooltip's second line: "监控中" or "未监控".
  void setMonitoring(bool running);

  // The icon in the tray, or nullptr without a tray.
  QSystemTrayIcon* icon() const { return icon_; }

 private:
  void bringWindowForward();

  QPointer<QWidget> window_;
  QSystemTrayIcon* icon_ = nullptr;
};

// Whether the desktop has a system tray (QSystemTrayIcon's answer unless
// overridden).
bool systemTrayAvailable();

// Test seam: pins the answer of systemTrayAvailable(); nullopt releases it.
void setSystemTrayAvailableOverride(std::optional<bool> available);

}  // namespace brindlow
