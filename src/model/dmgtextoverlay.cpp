#include "dmgtextoverlay.h"

#include "sametext.h"

#include "render/fontfaces.h"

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

void DMGTextOverlay::setBounds(const QRectF &rect) {
  x = rect.x();
  y = rect.y();
  width = std::abs(rect.width());
  height = std::abs(rect.height());
}

QString DMGTextOverlay::fontDisplayName() const {
  return FontFaces::displayName(fontName) + QStringLiteral(" - ") + wholePoints(fontSize) +
         QStringLiteral(" pt");
}

QFont DMGTextOverlay::makeFont() const {
  return FontFaces::font(fontName, std::max(fontSize, 8.0));
}

bool operator==(const DMGTextOverlay &lhs, const DMGTextOverlay &rhs) {
  return lhs.id == rhs.id && sameText(lhs.identifier, rhs.identifier) &&
         sameText(lhs.text, rhs.text) && sameText(lhs.fontName, rhs.fontName) &&
         lhs.fontSize == rhs.fontSize && lhs.color == rhs.color &&
         lhs.horizontalAlignment == rhs.horizontalAlignment &&
         lhs.verticalAlignment == rhs.verticalAlignment && lhs.shadowEnabled == rhs.shadowEnabled &&
         lhs.shadowColor == rhs.shadowColor && lhs.shadowAngle == rhs.shadowAngle &&
         lhs.shadowOffset == rhs.shadowOffset && lhs.shadowBlur == rhs.shadowBlur &&
         lhs.shadowOpacity == rhs.shadowOpacity && lhs.x == rhs.x && lhs.y == rhs.y &&
         lhs.width == rhs.width && lhs.height == rhs.height;
}
