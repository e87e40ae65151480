#pragma once

#include "apptheme.h"

#include <QObject>
#include <QPalette>

// The chosen colour theme, stored under the "appTheme" preference, and its light or dark
// appearance pushed onto the application and its windows. Main thread only.
class ThemeManager : public QObject {
  Q_OBJECT

public:
  static inline const QString storageKey = QStringLiteral("appTheme");

  // Created on first use; lives until the process ends.
  static ThemeManager &shared();

  // Reads the stored theme (a stored "Sunset" becomes "Sky Blue", also in the preference) and
  // queues the first applyEverywhere() for the next turn of the event loop. The application
  // uses shared(); separate managers exist for tests.
  explicit ThemeManager(QObject *parent = nullptr);

  AppTheme theme() const { return mTheme; }
  // Every assignment, also of the current theme, stores the preference and applies it.
  void setTheme(AppTheme theme);

  QColor accent() const { return mTheme.accent(); }
  ColorScheme colorScheme() const { return mTheme.colorScheme(); }

  // The application palette of a colour scheme: light stands for the aqua appearance, dark
  // for dark aqua.
  static QPalette palette(ColorScheme scheme);

  // Sets the theme's palette on the application, which its widgets follow, asks every
  // top-level window to repaint, then emits changed().
  void applyEverywhere();

signals:
  // Emitted on every assignment of the theme, before it is stored.
  void themeWillChange();
  // Emitted after the appearance was pushed, so views read the theme again.
  void changed();

private:
  AppTheme mTheme;
};
