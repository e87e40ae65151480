#include "windowconfigurator.h"

#include "app/windowprefs.h"
#include "theme/thememanager.h"

#include <QTimer>

WindowConfigurator::WindowConfigurator(QWidget *parent) : QWidget(parent) {
  hide();
  QTimer::singleShot(0, this, &WindowConfigurator::configure);
}

void WindowConfigurator::configure() {
  if (!parentWidget())
    return;
  QWidget &host = *window();
  if (!host.windowFlags().testFlag(Qt::WindowFullscreenButtonHint)) {
    // Changing the flags hides a shown window.
    const bool shown = host.isVisible();
    host.setWindowFlag(Qt::WindowFullscreenButtonHint);
    if (shown)
      host.show();
  }
  if (!WindowPrefs::openMaximized() || !WindowPrefs::fill(host, false))
    WindowPrefs::resizeToDefault(host);
}

WindowAppearanceConfigurator::WindowAppearanceConfigurator(std::optional<ColorScheme> scheme,
                                                           QWidget *parent)
    : QWidget(parent) {
  hide();
  setScheme(scheme);
}

void WindowAppearanceConfigurator::setScheme(std::optional<ColorScheme> scheme) {
  QTimer::singleShot(0, this, [this, scheme] { apply(scheme); });
}

void WindowAppearanceConfigurator::apply(std::optional<ColorScheme> scheme) {
  if (!parentWidget())
    return;
  QWidget &host = *window();
  host.setPalette(scheme ? ThemeManager::palette(*scheme) : QPalette());
}
