#include "dmgtextoverlay.h"

#include "sametext.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace {

// The font named `name` at `pointSize`, or the system font at that size when none is installed.
QFont lookUpFont(const QString &name, double pointSize) {
  QFont font = QFontDatabase::hasFamily(name)
                   ? QFont(name)
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (pointSize > 0 && std::isfinite(pointSize))
    font.setPointSizeF(pointSize);
  return font;
}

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
  const QFontInfo info(lookUpFont(fontName, fontSize));
  const QString family = info.family().isEmpty() ? fontName : info.family();
  return family + QStringLiteral(" - ") + wholePoints(fontSize) + QStringLiteral(" pt");
}

QFont DMGTextOverlay::makeFont() const {
  return lookUpFont(fontName, std::max(fontSize, 8.0));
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
