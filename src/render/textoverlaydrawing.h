#pragma once

#include "model/dmgtextoverlay.h"

#include <QPainter>
#include <QRectF>

// Lays out and draws one text overlay: word-wrapped to its box (a word longer than the box
// breaks inside), placed by its vertical alignment, with its optional shadow. The one way texts
// are drawn, on the canvas and in the built background: laid out at the overlay's own size and
// drawn scaled, so a text wraps and spaces alike at every scale and resolution.
namespace TextOverlayDrawing {

// box is the overlay's box in painter coordinates (y downwards), scale the factor for font
// sizes and shadow lengths; only what falls inside visible is drawn.
void draw(QPainter &painter, const DMGTextOverlay &overlay, const QRectF &box, double scale,
          const QRectF &visible);

} // namespace TextOverlayDrawing
