#include "shell/application.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "shell/layout_style.h"
#include "shell/logging.h"

namespace brindlow {

namespace {

// The program is Chinese throughout, so Qt's own texts ("确定" on a message
// box's button, a text box's menu) are too, whatever the user's locale.
void loadQtTranslation(QApplication& app) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(&app);
  if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
    QApplication::installTranslator(translator);
  } else {
    // Without Debian's qt6-translations-l10n Qt's texts stay English.
    qCDebug(lcDesktop) << "no qtbase_zh_CN translation in" << folder;
    delete translator;
  }
}

QFont uiFont() {
  // 9 points, the size the fixed pixel layout was made for (12 pixels at 96
  // dpi). The family is the one a Chinese Debian desktop uses for its UI:
  // fontconfig puts WenQuanYi Micro Hei first for sans-serif in Chinese where
  // it is installed (the .deb depends on it), else Noto Sans CJK SC, which
  // Debian's Chinese desktop task brings; then the Windows faces.
  QFont font;
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Source Han Sans SC"), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("SimSun")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(9);
  return font;
}

QIcon programIcon() {
  // The icon of packaging/icons, compiled in; PNGs, since Qt's SVG plugin is
  // not a dependency.
  QIcon icon;
  for (const char* size : {"48x48", "256x256"}) {
    icon.addFile(QStringLiteral(":/icons/%1/%2.png")
                     .arg(QLatin1String(size), QLatin1String(kApplicationId)));
  }
  return icon;
}

}  // namespace

void setUpApplication(QApplication& app) {
  QApplication::setStyle(createLayoutStyle());
  QApplication::setFont(uiFont());
  loadQtTranslation(app);
  QGuiApplication::setDesktopFileName(QLatin1String(kApplicationId));
  QApplication::setWindowIcon(programIcon());
  QApplication::setQuitOnLastWindowClosed(true);
}

}  // namespace brindlow
