#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// Blurring for text shadows.
namespace TextShadow {

// Replaces the picture (premultiplied ARGB) by its alpha channel blurred with a Gaussian of the
// given standard deviation (pixels), tinted with colour. Returns the part of the layer that may
// be visible; the rest is transparent.
QRect blurAndTint(QImage &layer, double sigma, const QColor &colour);

} // namespace TextShadow
