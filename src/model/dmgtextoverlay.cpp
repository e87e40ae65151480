#include "dmgtextoverlay.h"

#include "sametext.h"

#include <cmath>

void DMGTextOverlay::setBounds(const QRectF &rect) {
  x = rect.x();
  y = rect.y();
  width = std::abs(rect.width());
  height = std::abs(rect.height());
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
