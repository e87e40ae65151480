#include "codablecolor.h"

#include <algorithm>

CodableColor CodableColor::fromColor(const QColor &color) {
  QColor srgb = color.convertTo(QColor::ExtendedRgb);
  if (!srgb.isValid())
    srgb = color;
  float red = 0, green = 0, blue = 0, alpha = 1;
  srgb.getRgbF(&red, &green, &blue, &alpha);
  return {red, green, blue, alpha};
}

QColor CodableColor::color() const {
  // Components outside 0…1 are extended sRGB; QColor only takes opacities inside that range.
  const double opacity = a >= 0 ? std::min(a, 1.0) : 0.0;
  return QColor::fromRgbF(float(r), float(g), float(b), float(opacity));
}
