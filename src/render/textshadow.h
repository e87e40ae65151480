#pragma once

#include <QColor>
#include <QImage>

// Blurring for text shadows.
namespace TextShadow {

// Replaces the picture by its alpha channel blurred with a Gaussian of the given standard
// deviation (pixels), tinted with colour.
void blurAndTint(QImage &layer, double sigma, const QColor &colour);

} // namespace TextShadow
