#include "checkerboardbackground.h"

#include <QPainter>

#include <cmath>

void CheckerboardBackground::paint(QPainter &painter, const QSizeF &size) const {
  if (!(cellSize > 0))
    return;
  const int columns = int(std::ceil(size.width() / cellSize));
  const int rows = int(std::ceil(size.height() / cellSize));
  const QColor light = QColor::fromRgbF(0.92f, 0.92f, 0.92f);
  const QColor dark = QColor::fromRgbF(0.78f, 0.78f, 0.78f);
  painter.save();
  painter.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c)
      painter.fillRect(QRectF(c * cellSize, r * cellSize, cellSize, cellSize),
                       (r + c) % 2 == 0 ? light : dark);
  }
  painter.restore();
}
