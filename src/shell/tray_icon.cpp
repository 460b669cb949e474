#include "shell/tray_icon.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

namespace brindlow {

namespace {

std::optional<bool>& availableOverride() {
  static std::optional<bool> available;
  return available;
}

}  // namespace

bool systemTrayAvailable() {
  if (availableOverride()) return *availableOverride();
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void setSystemTrayAvailableOverride(std::optional<bool> available) {
  availableOverride() = available;
}

TrayIcon::TrayIcon(QWidget& window, QObject* parent) : QObject(parent), window_(&window) {
  setObjectName(QStringLiteral("trayIcon"));
  if (!systemTrayAvailable()) return;
  icon_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
  icon_->setObjectName(QStringLiteral("systemTrayIcon"));
  setMonitoring(false);
  connect(icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) bringWindowForward();
          });
  icon_->show();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setMonitoring(bool running) {
  if (icon_ == nullptr) return;
  icon_->setToolTip(QStringLiteral("Brindlow\n") +
                    QString::fromUtf8(running ? "监控中" : "未监控"));
}

namespace {
void bringForward(QWidget& window) {
  if (window.isMinimized()) {
    window.showNormal();
  } else {
    window.show();
  }
  window.raise();
  window.activateWindow();
}
}  // namespace

void TrayIcon::bringWindowForward() {
  if (!window_) return;
  bringForward(*window_);
  // A chart window or a message box that holds the program modal comes too,
  // in front of the window it disables: that is where the user can act.
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window_) {
    bringForward(*modal);
  }
}

}  // namespace brindlow
