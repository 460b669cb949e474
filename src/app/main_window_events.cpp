#include "app/main_window_events.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>

#include <utility>

#include "charts/chart_grid_window.h"
#include "monitor/desktop_alerts.h"
#include "monitor/monitoring.h"
#include "quotes/quote_panel.h"
#include "shell/alert_balloon.h"
#include "shell/main_window.h"
#include "shell/tray_icon.h"
#ifdef BRINDLOW_DBUS_NOTIFICATIONS
#include "shell/desktop_notifier.h"
#else
#include "shell/tray_alert.h"
#endif
#include "watchlist/watch_list_commands.h"

namespace brindlow {

MainWindow* createMainWindow() {
  auto* window = new MainWindow;
  MainWindow& w = *window;

  QObject::connect(&w, &MainWindow::created, &w, [&w] { openWatchList(w); });

  // Watch list: the grid's popup menu and its two commands.
  QObject::connect(w.超级列表框_总数据列表, &WatchListGrid::rightButtonPressed, &w,
                   [&w] { showWatchListMenu(w); });
  QObject::connect(w.菜单_删除, &QAction::triggered, &w, [&w] { deleteSelectedShare(w); });
  QObject::connect(w.菜单_此次不再提示, &QAction::triggered, &w, [&w] { markSelectedShare(w); });

  // Quote panel. The handler of 按钮_修改 does nothing, and the button is never shown.
  QObject::connect(w.按钮2, &QPushButton::clicked, &w, [&w] { viewQuote(w); });
  QObject::connect(w.按钮_添加, &QPushButton::clicked, &w, [&w] { addQuoteToWatchList(w); });
  QObject::connect(w.按钮_修改, &QPushButton::clicked, &w, [] {});

  // Monitoring: the switch and the timer's pass.
  QObject::connect(w.按钮_开始监控, &QPushButton::clicked, &w, [&w] { toggleMonitoring(w); });
  QObject::connect(&w.时钟_监控时钟, &Timer::tick, &w, [&w] { onMonitoringTick(w); });

  // The desktop: each finished pass tells the notification and the tray icon,
  // which follow the switch too (its caption is the state). The notification's
  // "此次不再提示" marks its shares as the menu marks a row.
  auto* tray = new TrayIcon(w, &w);
  const auto running = [&w] { return w.按钮_开始监控->text() != QString::fromUtf8("开始监控"); };
#ifdef BRINDLOW_DBUS_NOTIFICATIONS
  auto* notifier = new DesktopNotifier(&w);
  const QPointer<DesktopNotifier> to(notifier);
  AlertOutlet outlet{[to](const Text& text, const TextArray& codes, bool sound) {
                       if (to) to->notify(text, codes, sound);
                     },
                     [to] {
                       if (to) to->close();
                     }};
  QObject::connect(notifier, &DesktopNotifier::silenceRequested, &w,
                   [&w](const TextArray& codes) { markSharesByCode(w, codes); });
  QObject::connect(notifier, &DesktopNotifier::activated, &w, [&w] { bringWindowForward(w); });
#else
  // The tray's message sounds whenever it shows and can be neither changed in
  // place nor taken back: it shows only when the alerts gain a share.
  const QPointer<TrayIcon> to(tray);
  AlertOutlet outlet{[to](const Text& text, const TextArray&, bool sound) {
                       if (to && sound) showTrayAlert(*to, text);
                     },
                     {}};
#endif
  auto* desktop = new DesktopAlerts(std::move(outlet), tray, &w);
  QObject::connect(&Monitoring::of(w), &Monitoring::passFinished, desktop,
                   &DesktopAlerts::passFinished);
  const auto switched = [desktop, running] { desktop->monitoringSwitched(running()); };
  switched();
  // After toggleMonitoring's connection above, so that the caption is the new one.
  QObject::connect(w.按钮_开始监控, &QPushButton::clicked, desktop, switched);

  // Charts.
  QObject::connect(w.按钮1, &QPushButton::clicked, &w,
                   [&w] { openChartGridWindow(*w.超级列表框_总数据列表); });
  return window;
}

}  // namespace brindlow
