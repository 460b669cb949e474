/*
 * Keeps a tray icon whose tooltip reports monitoring state and whose picture switches between the
 * application icon and a red-marked copy, and raises the window on a click. The setters change
 * flags and funnel into update(). Without a tray, icon_ stays null and update() does nothing.
 */
#include "shell/tray_icon.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>

namespace brindlow {

namespace {

// A function-local static, set up on first use; empty means Qt is asked.
std::optional<bool>& availableOverride() {
  static std::optional<bool> available;
  return available;
}

void raise(QWidget& window) {
  if (window.isMinimized()) {
    window.showNormal();
  } else {
    window.show();
  }
  window.raise();
  window.activateWindow();
}

}  // namespace

bool systemTrayAvailable() {
  if (availableOverride()) return *availableOverride();
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void setSystemTrayAvailableOverride(std::optional<bool> available) {
  availableOverride() = available;
}

QIcon alertingIcon(const QIcon& icon) {
  QIcon marked;
  // The sizes of the trays of the common desktops, at one and two times.
  for (const int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap = icon.pixmap(size, size);
    // There is no pixmap at this size, or its width differs: whatever exists is stretched onto a
    // transparent square, so the mark lands in the true corner.
    if (pixmap.isNull() || pixmap.width() != size) {
      QPixmap scaled(size, size);
      scaled.fill(Qt::transparent);
      if (!pixmap.isNull()) {
        QPainter painter(&scaled);
        painter.drawPixmap(scaled.rect(), pixmap);
      }
      pixmap = scaled;
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A ring of white keeps the disc apart from a red or dark icon.
    const qreal diameter = size * 0.45;
    const qreal ring = std::max(1.0, size / 16.0);
    const QRectF disc(size - diameter - ring / 2, ring / 2, diameter, diameter);
    painter.setPen(QPen(Qt::white, ring));
    painter.setBrush(QColor(0xE0, 0x20, 0x20));
    painter.drawEllipse(disc);
    painter.end();
    marked.addPixmap(pixmap);
  }
  return marked;
}

void bringWindowForward(QWidget& window) {
  raise(window);
  // A modal dialog other than the window is raised after it, so it ends up in front of the window
  // it blocks.
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != &window) {
    raise(*modal);
  }
}

TrayIcon::TrayIcon(QWidget& window, QObject* parent) : QObject(parent), window_(&window) {
  setObjectName(QStringLiteral("trayIcon"));
  if (!systemTrayAvailable()) return;
  plain_ = QApplication::windowIcon();
  marked_ = alertingIcon(plain_);
  icon_ = new QSystemTrayIcon(plain_, this);
  icon_->setObjectName(QStringLiteral("systemTrayIcon"));
  update();
  connect(icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a single click counts; the QPointer check skips it once the window has been
            // destroyed.
            if (reason == QSystemTrayIcon::Trigger && window_) bringWindowForward(*window_);
          });
  icon_->show();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setMonitoring(bool running) {
  running_ = running;
  marketShut_ = false;
  update();
}

void TrayIcon::setMarketShut(bool shut) {
  marketShut_ = shut;
  update();
}

void TrayIcon::setAlerting(bool alerting) {
  if (alerting == alerting_) return;
  alerting_ = alerting;
  update();
}

void TrayIcon::update() {
  if (icon_ == nullptr) return;
  const char* state = !running_ ? "未监控" : marketShut_ ? "监控中（休市）" : "监控中";
  icon_->setToolTip(QStringLiteral("Brindlow\n") + QString::fromUtf8(state));
  const QIcon& wanted = alerting_ ? marked_ : plain_;
  // Cache keys are compared so that the same icon is not set again on every update.
  if (icon_->icon().cacheKey() != wanted.cacheKey()) icon_->setIcon(wanted);
}

}  // namespace brindlow
