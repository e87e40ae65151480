#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// A soft shadow of a rounded rectangle, blurred by about radius points, as an image that is
// larger than the rectangle by margin() on every side.
namespace DropShadow {

int margin(qreal radius);
QImage image(const QSize &size, qreal cornerRadius, qreal radius, const QColor &color);

} // namespace DropShadow
