#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

// Bounds that keep values read from a project file from asking for giant bitmaps or from
// pushing coordinates past what the painter can hold.
namespace RenderLimits {

constexpr qint64 maxBitmapSide = 16384;
constexpr qint64 maxBitmapPixels = 64ll * 1024 * 1024;
// Coordinates are kept within this many points of the origin; nothing beyond shows anyway.
constexpr double maxCoordinate = 1e6;

inline bool bitmapSizeAllowed(qint64 width, qint64 height) {
  return width > 0 && height > 0 && width <= maxBitmapSide && height <= maxBitmapSide &&
         width * height <= maxBitmapPixels;
}

// v limited to [low, high]; a value that is not a number counts as fallback.
inline double bounded(double v, double low, double high, double fallback) {
  return std::isnan(v) ? fallback : std::clamp(v, low, high);
}

// Draws the whole image stretched into target, of which only the part inside visible can
// show; a target too large or not finite is cut down to that part first.
inline void drawImageClipped(QPainter &painter, const QRectF &target, const QImage &image,
                             const QRectF &visible) {
  if (image.isNull() || !std::isfinite(target.x()) || !std::isfinite(target.y()) ||
      !std::isfinite(target.width()) || !std::isfinite(target.height()) || target.width() <= 0 ||
      target.height() <= 0)
    return;
  const QRectF shown = target.intersected(visible);
  if (shown.isEmpty())
    return;
  const double kx = image.width() / target.width();
  const double ky = image.height() / target.height();
  const QRectF source((shown.x() - target.x()) * kx, (shown.y() - target.y()) * ky,
                      shown.width() * kx, shown.height() * ky);
  painter.drawImage(shown, image, source);
}

} // namespace RenderLimits
