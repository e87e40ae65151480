#pragma once

#include <QColor>

// A colour in the sRGB space, four components nominally in 0…1. The components are never
// clamped: what is set (or read from a project file) is kept as it stands.
struct CodableColor {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  // The colour converted to sRGB; a colour that cannot be converted gives its own components.
  static CodableColor fromColor(const QColor &color);

  // The colour to draw and show with, built in sRGB from r, g, b with opacity a.
  QColor color() const;

  static constexpr CodableColor defaultBackground() { return {0.93, 0.93, 0.95, 1}; }
  static constexpr CodableColor gradientTop() { return {1, 1, 1, 1}; }
  static constexpr CodableColor gradientBottom() { return {0.55, 0.55, 0.58, 1}; }

  // Numeric comparison of every component; a NaN component is never equal.
  friend bool operator==(const CodableColor &, const CodableColor &) = default;
};
