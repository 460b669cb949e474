#pragma once
// What the desktop hears of monitoring beyond the balloon and the log, which
// go on as they are whatever happens here. A notification sounds only when a
// pass's alerts gain a share that the pass before did not list; otherwise it
// is updated in place without a sound, or closed when the alerts are gone.
// Only alerts that hold a live quote (market_clock.h) are notified: a shut
// market makes no notification, and the first pass on an open market after
// it, as the first after monitoring starts, counts every share as new. The
// tray icon says whether monitoring runs and finds the market open, and marks
// standing alerts.

#include <QObject>
#include <QPointer>

#include <functional>

#include "monitor/monitoring.h"
#include "shell/values/text.h"

namespace brindlow {

class TrayIcon;

// Where the notification goes: the desktop's notification service over D-Bus,
// or, where there is none (Windows), the tray icon's message. Either function
// may be empty.
struct AlertOutlet {
  std::function<void(const Text& alertText, const TextArray& codes, bool sound)> notify;
  std::function<void()> close;
};

// The rule for the notification after each pass.
class AlertSound {
 public:
  enum class Step { Nothing, Update, Sound, Close };

  Step afterPass(const TextArray& codes, bool live);
  // Monitoring started or stopped: the next alerts are all new.
  void restart() { previous_.clear(); }

 private:
  TextArray previous_;  // the codes of the last pass, while it saw the market open
};

class DesktopAlerts : public QObject {
  Q_OBJECT
 public:
  // The tray may be missing (a desktop without one); it outlives this object
  // or is its sibling under one parent.
  DesktopAlerts(AlertOutlet outlet, TrayIcon* tray, QObject* parent = nullptr);

  void passFinished(const PassAlerts& alerts);
  void monitoringSwitched(bool running);

 private:
  AlertOutlet outlet_;
  QPointer<TrayIcon> tray_;
  AlertSound sound_;
};

}  // namespace brindlow
