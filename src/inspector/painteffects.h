#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

class QPainter;

// Picture effects of the tab column's buttons.
namespace PaintEffects {

// The picture with its colour saturation scaled: 1 keeps it, 0 gives grey.
QImage saturated(const QImage &image, qreal saturation);

// Paints a soft glow of colour around the opaque parts of image, whose top-left corner is at
// topLeft, blurred by radius points.
void paintGlow(QPainter &painter, const QImage &image, QPointF topLeft, const QColor &colour,
               qreal radius);

} // namespace PaintEffects
