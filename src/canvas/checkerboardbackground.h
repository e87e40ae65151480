#pragma once

#include <QSizeF>

class QPainter;

// The grey checkerboard that shows transparency behind a picture: squares of cellSize points
// from the top left, the lighter grey (0.92) where row + column is even, the darker (0.78)
// where it is odd; squares at the far edges are cut off.
struct CheckerboardBackground {
  qreal cellSize = 10;

  void paint(QPainter &painter, const QSizeF &size) const;
};
