#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

enum class ColorScheme { light, dark };

// One of the four colour themes, with every colour the window chrome and the canvas use.
class AppTheme {
public:
  enum Case { system, midnight, emerald, skyBlue };

  struct Gradient {
    QColor top;
    QColor bottom;
  };

  constexpr AppTheme(Case value = system) : mCase(value) {}

  // The four themes in their declared order.
  static QList<AppTheme> allCases();
  // The theme whose stored name is exactly name.
  static std::optional<AppTheme> fromRawValue(const QString &name);

  Case value() const { return mCase; }
  // The stored name; id() and displayName() are the same text.
  QString rawValue() const;
  QString id() const { return rawValue(); }
  QString displayName() const { return rawValue(); }
  QString blurb() const;

  ColorScheme colorScheme() const {
    return mCase == system ? ColorScheme::light : ColorScheme::dark;
  }
  bool isDark() const { return colorScheme() == ColorScheme::dark; }

  QColor accent() const;
  QColor swatchSecondary() const;
  Gradient chromeGradient() const;
  QColor canvasBackground() const;
  QColor canvasGridMinor() const;
  QColor canvasGridMajor() const;
  QColor dividerColor() const;
  QColor hoverFill() const;

  friend bool operator==(AppTheme a, AppTheme b) { return a.mCase == b.mCase; }

private:
  Case mCase;
};

// The accent colour of the platform's own palette, as it was before any theme changed it.
QColor systemAccentColor();
