#include "dmgoverlayimage.h"

#include "sametext.h"

#include <cmath>

void DMGOverlayImage::setBounds(const QRectF &rect) {
  x = rect.x();
  y = rect.y();
  width = std::abs(rect.width());
  height = std::abs(rect.height());
}

bool DMGOverlayImage::canResetToOriginalSize() const {
  return std::abs(width - effectiveOriginalWidth()) > 0.5 ||
         std::abs(height - effectiveOriginalHeight()) > 0.5;
}

bool operator==(const DMGOverlayImage &lhs, const DMGOverlayImage &rhs) {
  return lhs.id == rhs.id && sameText(lhs.sourcePath, rhs.sourcePath) &&
         sameText(lhs.builtInArrowID, rhs.builtInArrowID) && lhs.x == rhs.x && lhs.y == rhs.y &&
         lhs.width == rhs.width && lhs.height == rhs.height &&
         lhs.originalWidth == rhs.originalWidth && lhs.originalHeight == rhs.originalHeight;
}
