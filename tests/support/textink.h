#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>

// Measures of dark text drawn on a light background, read from the pixels alone.
namespace TextInk {

// How dark a pixel is, 0 (white or clear) to 1 (opaque black).
inline double darkness(QRgb c) {
  return qAlpha(c) / 255.0 * (1 - std::max({qRed(c), qGreen(c), qBlue(c)}) / 255.0);
}

// The sum of the darkness of the pixels in area (the whole picture when area is empty).
inline double amount(const QImage &picture, QRect area = {}) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
  double sum = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = area.left(); x <= area.right(); ++x)
      sum += darkness(row[x]);
  }
  return sum;
}

// How far the ink leans to the right per pixel of height: the shift of the darkness-weighted
// centre of the upper third of the inked rows against that of the lower third, divided by
// the distance between the two. Upright stems give about 0, an oblique face about 0.2.
inline double slant(const QImage &picture, QRect area = {}) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
  int top = -1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    if (amount(image, QRect(area.left(), y, area.width(), 1)) > 0.5) {
      top = top < 0 ? y : top;
      bottom = y;
    }
  if (top < 0 || bottom - top < 6)
    return 0;
  const int third = (bottom - top + 1) / 3;
  const auto centre = [&](int from, int to, double &y) {
    double weight = 0, sumX = 0, sumY = 0;
    for (int row = from; row < to; ++row) {
      const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(row));
      for (int x = area.left(); x <= area.right(); ++x) {
        const double d = darkness(pixels[x]);
        weight += d;
        sumX += d * x;
        sumY += d * row;
      }
    }
    y = weight > 0 ? sumY / weight : from;
    return weight > 0 ? sumX / weight : 0;
  };
  double upperY = 0, lowerY = 0;
  const double upperX = centre(top, top + third, upperY);
  const double lowerX = centre(bottom + 1 - third, bottom + 1, lowerY);
  return (upperX - lowerX) / std::max(1.0, lowerY - upperY);
}

} // namespace TextInk
