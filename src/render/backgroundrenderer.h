#pragma once

#include "imageloading.h"
#include "model/dmgproject.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>

// Paints the window background as the disk image shows it: gradient, plain colour or
// picture, then the overlay pictures, then the text overlays. One drawing serves the canvas
// and the builder. Positions are content points mapped into the drawing rectangle R, which
// stands for the whole content area in painter coordinates (y downwards): a content point
// (x, y) lands at (R.x + x·sx, R.y + y·sy) with sx = R.width / content width and
// sy = R.height / content height; font sizes and shadow lengths scale by min(sx, sy).
// Stateless; safe to call from several threads at once.
namespace BackgroundRenderer {

// The background at size points (each side at least 1), drawn at devicePixelRatio pixels
// per point; always returns an image.
QImage image(const DMGProject &project, const QSizeF &size, bool includeOverlays = true,
             qreal devicePixelRatio = 1);

// PNG bytes of the background with overlays and texts at pixelWidth × pixelHeight pixels,
// laid out in content points, so twice the content size gives the same picture at twice the
// resolution; the PNG carries that resolution (72 dpi × pixels / content points). None when
// the bitmap cannot be made (a size of 0, or too large) or the encoding fails.
std::optional<QByteArray> pngData(const DMGProject &project, qint64 pixelWidth, qint64 pixelHeight);

// Start and end of the gradient at angle degrees in the unit square (y downwards).
std::pair<QPointF, QPointF> gradientUnitPoints(double angle);

// Where the background picture of pixel size pictureSize is drawn in rect (y downwards).
QRectF imageDrawRect(const QSize &pictureSize, const QRectF &rect, const DMGProject &project);

// The whole drawing sequence into rect; leaves the painter's state as it found it.
void draw(QPainter &painter, const DMGProject &project, const QRectF &rect,
          bool includeOverlays = true);
void drawOverlays(QPainter &painter, const DMGProject &project, const QRectF &rect);

} // namespace BackgroundRenderer
