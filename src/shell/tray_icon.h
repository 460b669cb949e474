#pragma once
// The program's icon in the desktop's system tray, where there is one: its
// tooltip names the program and whether monitoring runs and finds the market
// open, a small red mark on it says that the last pass found alerts, and a
// click brings the main window forward. Without a tray there is no icon and
// nothing else.

#include <QIcon>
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

  // The tooltip's second line: "监控中", "监控中（休市）" while monitoring runs
  // and the market is shut, or "未监控". Switching starts with the market open.
  void setMonitoring(bool running);
  void setMarketShut(bool shut);
  // The red mark, while alerts stand.
  void setAlerting(bool alerting);

  // The icon in the tray, or nullptr without a tray.
  QSystemTrayIcon* icon() const { return icon_; }

 signals:
  // A message was shown beside the icon (tray_alert.h).
  void messageShown(const QString& text);

 private:
  void update();

  QPointer<QWidget> window_;
  QSystemTrayIcon* icon_ = nullptr;
  QIcon plain_;
  QIcon marked_;
  bool running_ = false;
  bool marketShut_ = false;
  bool alerting_ = false;
};

// `icon` with a small red disc in its top right corner, at every size the
// tray may ask for.
QIcon alertingIcon(const QIcon& icon);

// Brings the window forward (restored if minimised, raised and active), and
// with it a modal window that holds the program, in front of the window it
// disables: that is where the user can act.
void bringWindowForward(QWidget& window);

// Whether the desktop has a system tray (QSystemTrayIcon's answer unless
// overridden).
bool systemTrayAvailable();

// Test seam: pins the answer of systemTrayAvailable(); nullopt releases it.
void setSystemTrayAvailableOverride(std::optional<bool> available);

}  // namespace brindlow
