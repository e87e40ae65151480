#include "textoverlayfont.h"

#include "fontfaces.h"

#include <algorithm>
#include <cmath>

namespace {

// A size in whole points, halves away from zero; sizes beyond a 64-bit integer in plain notation.
QString wholePoints(double size) {
  const double rounded = std::round(size);
  if (std::isfinite(rounded) && std::abs(rounded) < 9.2e18)
    return QString::number(qint64(rounded));
  return QString::number(rounded, 'g', 17);
}

} // namespace

QString TextOverlayFont::displayName(const DMGTextOverlay &overlay) {
  return FontFaces::displayName(overlay.fontName) + QStringLiteral(" - ") +
         wholePoints(overlay.fontSize) + QStringLiteral(" pt");
}

QFont TextOverlayFont::font(const DMGTextOverlay &overlay) {
  return FontFaces::font(overlay.fontName, std::max(overlay.fontSize, 8.0));
}
