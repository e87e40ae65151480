#include "apptheme.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QColor rgb(double r, double g, double b, double a = 1.0) {
  return QColor::fromRgbF(r, g, b, a);
}
QColor grey(double white) {
  return rgb(white, white, white);
}

} // namespace

QColor systemAccentColor() {
  // Taken once, before the theme manager first replaces the application palette.
  static const QColor accent =
      QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
  return accent;
}

QList<AppTheme> AppTheme::allCases() {
  return {system, midnight, emerald, skyBlue};
}

std::optional<AppTheme> AppTheme::fromRawValue(const QString &name) {
  for (AppTheme theme : allCases())
    if (theme.rawValue() == name)
      return theme;
  return std::nullopt;
}

QString AppTheme::rawValue() const {
  switch (mCase) {
  case system:
    return QStringLiteral("Default");
  case midnight:
    return QStringLiteral("Midnight Blue");
  case emerald:
    return QStringLiteral("Emerald");
  case skyBlue:
    return QStringLiteral("Sky Blue");
  }
  return {};
}

QString AppTheme::blurb() const {
  switch (mCase) {
  case system:
    return QStringLiteral("Main light app appearance (default)");
  case midnight:
    return QStringLiteral("Dark chrome \u00B7 vivid blue accents");
  case emerald:
    return QStringLiteral("Dark chrome \u00B7 emerald green accents");
  case skyBlue:
    return QStringLiteral("Dark chrome \u00B7 sky blue accents");
  }
  return {};
}

QColor AppTheme::accent() const {
  static const QColor skyBlueAccent = rgb(0.231, 0.557, 0.816);
  switch (mCase) {
  case system:
    return systemAccentColor();
  case midnight:
    return rgb(0.18, 0.48, 0.96);
  case emerald:
    return rgb(0.10, 0.74, 0.48);
  case skyBlue:
    return skyBlueAccent;
  }
  return {};
}

QColor AppTheme::swatchSecondary() const {
  switch (mCase) {
  case system:
    return grey(0.88);
  case midnight:
    return rgb(0.08, 0.11, 0.22);
  case emerald:
    return rgb(0.06, 0.22, 0.16);
  case skyBlue:
    return rgb(0.13, 0.13, 0.13);
  }
  return {};
}

AppTheme::Gradient AppTheme::chromeGradient() const {
  switch (mCase) {
  case system:
    return {grey(0.97), grey(0.92)};
  case midnight:
    return {rgb(0.14, 0.17, 0.28), rgb(0.09, 0.11, 0.20)};
  case emerald:
    return {rgb(0.10, 0.20, 0.16), rgb(0.06, 0.14, 0.11)};
  case skyBlue:
    return {rgb(0.20, 0.20, 0.20), rgb(0.17, 0.17, 0.17)};
  }
  return {};
}

QColor AppTheme::canvasBackground() const {
  switch (mCase) {
  case system:
    return rgb(0.96, 0.97, 0.99);
  case midnight:
    return rgb(0.11, 0.13, 0.20);
  case emerald:
    return rgb(0.09, 0.14, 0.12);
  case skyBlue:
    return rgb(0.13, 0.13, 0.13);
  }
  return {};
}

QColor AppTheme::canvasGridMinor() const {
  return isDark() ? rgb(1, 1, 1, 0.06) : rgb(0.80, 0.85, 0.92, 0.6);
}

QColor AppTheme::canvasGridMajor() const {
  return isDark() ? rgb(1, 1, 1, 0.10) : rgb(0.72, 0.79, 0.88, 0.7);
}

QColor AppTheme::dividerColor() const {
  return isDark() ? rgb(1, 1, 1, 0.12) : rgb(0, 0, 0, 0.12);
}

QColor AppTheme::hoverFill() const {
  return isDark() ? rgb(1, 1, 1, 0.08) : rgb(0, 0, 0, 0.06);
}
