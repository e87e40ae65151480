#pragma once

#include "model/dmgtextoverlay.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

// Lays out and draws one text overlay: word-wrapped to its box (a word longer than the box
// breaks inside), placed by its vertical alignment, with its optional shadow. The one way texts
// are drawn, on the canvas and in the built background: laid out at the overlay's own size and
// drawn scaled, so a text wraps and spaces alike at every scale and resolution.
namespace TextOverlayDrawing {

// A text's shadow: the text's ink in a layer of its own, which blur() turns into the blurred
// and tinted shadow. The layer's top left lies at `at` in device pixels; `part` is what shows.
struct Shadow {
  QImage layer;
  QPoint at;
  double sigma = 0;
  QColor colour;
  bool blurred = false;
  QRect part;
  // Touches nothing but the layer: may run on another thread while the painter goes on.
  void blur();
};

// The unblurred shadow draw() gives the overlay on this painter (nothing without one).
Shadow shadow(const QPainter &painter, const DMGTextOverlay &overlay, const QRectF &box,
              double scale);

// box is the overlay's box in painter coordinates (y downwards), scale the factor for font
// sizes and shadow lengths; only what falls inside visible is drawn. The shadow is made here
// unless `shadow` holds it, made by shadow() with the painter as it is now.
void draw(QPainter &painter, const DMGTextOverlay &overlay, const QRectF &box, double scale,
          const QRectF &visible, const Shadow *shadow = nullptr);

} // namespace TextOverlayDrawing
