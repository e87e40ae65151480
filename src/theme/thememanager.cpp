#include "thememanager.h"

#include <QGuiApplication>
#include <QSettings>
#include <QWindow>

ThemeManager &ThemeManager::shared() {
  static ThemeManager *instance = new ThemeManager; // lives until the process ends
  return *instance;
}

ThemeManager::ThemeManager(QObject *parent) : QObject(parent) {
  systemAccentColor(); // remember the platform's accent before the first palette change
  QSettings settings;
  const QString stored = settings.value(storageKey, QStringLiteral("Default")).toString();
  if (stored == QLatin1String("Sunset")) {
    mTheme = AppTheme::skyBlue;
    settings.setValue(storageKey, mTheme.rawValue());
  } else {
    mTheme = AppTheme::fromRawValue(stored).value_or(AppTheme::system);
  }
  // The context object drops the call when the manager is gone by then.
  QMetaObject::invokeMethod(this, &ThemeManager::applyEverywhere, Qt::QueuedConnection);
}

void ThemeManager::setTheme(AppTheme theme) {
  emit themeWillChange();
  mTheme = theme;
  QSettings().setValue(storageKey, theme.rawValue());
  applyEverywhere();
}

QPalette ThemeManager::palette(ColorScheme scheme) {
  const bool dark = scheme == ColorScheme::dark;
  const auto grey = [](int level) { return QColor(level, level, level); };
  const QColor window = dark ? grey(50) : grey(236);
  const QColor base = dark ? grey(30) : grey(255);
  const QColor text = dark ? grey(230) : grey(20);
  const QColor button = dark ? grey(60) : grey(240);
  const QColor disabledText = dark ? grey(120) : grey(150);

  QPalette pal(button, window);
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::Base, base);
  pal.setColor(QPalette::AlternateBase, dark ? grey(40) : grey(245));
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::ButtonText, text);
  pal.setColor(QPalette::BrightText, Qt::white);
  pal.setColor(QPalette::ToolTipBase, dark ? grey(60) : grey(255));
  pal.setColor(QPalette::ToolTipText, text);
  pal.setColor(QPalette::PlaceholderText, disabledText);
  pal.setColor(QPalette::Light, dark ? grey(80) : grey(255));
  pal.setColor(QPalette::Midlight, dark ? grey(65) : grey(225));
  pal.setColor(QPalette::Mid, dark ? grey(40) : grey(190));
  pal.setColor(QPalette::Dark, dark ? grey(25) : grey(160));
  pal.setColor(QPalette::Shadow, grey(0));
  pal.setColor(QPalette::Highlight, systemAccentColor());
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::Link, systemAccentColor());
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, role, disabledText);
  return pal;
}

void ThemeManager::applyEverywhere() {
  QGuiApplication::setPalette(palette(mTheme.colorScheme()));
  for (QWindow *window : QGuiApplication::topLevelWindows())
    window->requestUpdate();
  emit changed();
}
