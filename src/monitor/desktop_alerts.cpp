/*
 * Turns each finished pass's alerts into one notification step and mirrors monitoring state on the
 * tray icon. passFinished asks AlertSound::afterPass, which compares the pass's codes with those
 * of the last live pass, then calls the outlet's notify or close; monitoringSwitched clears that
 * memory so the next live pass sounds.
 */
#include "monitor/desktop_alerts.h"

#include <algorithm>
#include <utility>

#include "shell/tray_icon.h"

namespace brindlow {

AlertSound::Step AlertSound::afterPass(const TextArray& codes, bool live) {
  if (codes.empty()) {
    previous_.clear();
    return Step::Close;
  }
  if (!live) {
    // Nothing is notified while the market is shut, and what was heard
    // before it shut is heard again once it opens.
    previous_.clear();
    return Step::Nothing;
  }
  // A code counts as gained when previous_ lacks it: with previous {A,B}, codes {B,C} give Sound
  // and codes {B} give Update, so losing a share never sounds.
  const bool gained = std::any_of(codes.begin(), codes.end(), [this](const Text& code) {
    return std::find(previous_.begin(), previous_.end(), code) == previous_.end();
  });
  previous_ = codes;
  return gained ? Step::Sound : Step::Update;
}

DesktopAlerts::DesktopAlerts(AlertOutlet outlet, TrayIcon* tray, QObject* parent)
    : QObject(parent), outlet_(std::move(outlet)), tray_(tray) {
  setObjectName(QStringLiteral("desktopAlerts"));
}

void DesktopAlerts::passFinished(const PassAlerts& alerts) {
  const AlertSound::Step step = sound_.afterPass(alerts.codes, alerts.live);
  switch (step) {
    case AlertSound::Step::Nothing:
      break;
    case AlertSound::Step::Update:
    case AlertSound::Step::Sound:
      if (outlet_.notify)
        outlet_.notify(alerts.text, alerts.codes, step == AlertSound::Step::Sound);
      break;
    case AlertSound::Step::Close:
      if (outlet_.close) outlet_.close();
      break;
  }
  if (tray_) {
    // marketOpen is empty when the pass saw no quote, and the tray's market state is then left as
    // it was.
    if (alerts.marketOpen) tray_->setMarketShut(!*alerts.marketOpen);
    tray_->setAlerting(!alerts.codes.empty());
  }
}

void DesktopAlerts::monitoringSwitched(bool running) {
  sound_.restart();
  if (tray_) {
    tray_->setMonitoring(running);
    if (!running) tray_->setAlerting(false);
  }
}

}  // namespace brindlow
