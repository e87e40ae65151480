#include "textshadow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Widths of three box blurs that together approximate a Gaussian of deviation sigma.
std::array<int, 3> boxWidths(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0)
    --lower;
  const int upper = lower + 2;
  const double m =
      std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
  std::array<int, 3> widths{};
  for (int i = 0; i < 3; ++i)
    widths[i] = i < m ? lower : upper;
  return widths;
}

// One running-sum box blur of radius r down each column, walking the rows in memory order
// with one sum per column, so that every step works on a whole row at once. Rows are blurred
// the same way on the transposed picture.
void blurColumns(std::vector<float> &values, std::vector<float> &sums, std::vector<float> &out,
                 int width, int height, int r) {
  const float norm = 1.0f / float(2 * r + 1);
  const auto row = [&](int y) { return values.data() + qsizetype(y) * width; };
  std::fill(sums.begin(), sums.begin() + width, 0.0f);
  for (int y = 0; y <= r && y < height; ++y)
    for (int x = 0; x < width; ++x)
      sums[x] += row(y)[x];
  for (int y = 0; y < height; ++y) {
    float *target = out.data() + qsizetype(y) * width;
    for (int x = 0; x < width; ++x)
      target[x] = sums[x] * norm;
    if (y + r + 1 < height) {
      const float *add = row(y + r + 1);
      for (int x = 0; x < width; ++x)
        sums[x] += add[x];
    }
    if (y - r >= 0) {
      const float *drop = row(y - r);
      for (int x = 0; x < width; ++x)
        sums[x] -= drop[x];
    }
  }
  values.swap(out);
}

} // namespace

QRect TextShadow::blurAndTint(QImage &layer, double sigma, const QColor &colour) {
  const int w = layer.width(), h = layer.height();
  // The ink's bounds, grown by how far the three boxes reach together: outside them the
  // result is transparent, so only that part is blurred (the blur pads with zeros anyway).
  QRect ink;
  for (int y = 0; y < h; ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
    int x0 = 0, x1 = w - 1;
    while (x0 < w && qAlpha(row[x0]) == 0)
      ++x0;
    while (x1 > x0 && qAlpha(row[x1]) == 0)
      --x1;
    if (x0 < w)
      ink |= QRect(x0, y, x1 - x0 + 1, 1);
  }
  const std::array<int, 3> widths = boxWidths(sigma);
  int reach = 0;
  if (sigma > 0.1)
    for (int width : widths)
      reach += std::max(0, (width - 1) / 2);
  const QRect area = ink.adjusted(-reach, -reach, reach, reach).intersected(layer.rect());
  if (area.isEmpty()) {
    layer.fill(Qt::transparent);
    return {};
  }
  const int aw = area.width(), ah = area.height();
  std::vector<float> alpha(qsizetype(aw) * ah);
  // Along the rows first, on the transposed alpha (box blurs along the two axes commute).
  std::vector<float> transposed(alpha.size()), sums(std::max(aw, ah)), other(alpha.size());
  for (int y = ink.top(); y <= ink.bottom(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
    for (int x = ink.left(); x <= ink.right(); ++x)
      transposed[qsizetype(x - area.x()) * ah + (y - area.y())] = float(qAlpha(row[x]));
  }
  layer.fill(Qt::transparent);
  if (reach > 0)
    for (int width : widths)
      if (const int r = (width - 1) / 2; r > 0)
        blurColumns(transposed, sums, other, ah, aw, r);
  for (int x = 0; x < aw; ++x)
    for (int y = 0; y < ah; ++y)
      alpha[qsizetype(y) * aw + x] = transposed[qsizetype(x) * ah + y];
  if (reach > 0)
    for (int width : widths)
      if (const int r = (width - 1) / 2; r > 0)
        blurColumns(alpha, sums, other, aw, ah, r);

  const float red = colour.redF(), green = colour.greenF(), blue = colour.blueF();
  const float opacity = colour.alphaF();
  for (int y = 0; y < ah; ++y) {
    auto *row = reinterpret_cast<QRgb *>(layer.scanLine(area.y() + y)) + area.x();
    const float *values = alpha.data() + qsizetype(y) * aw;
    for (int x = 0; x < aw; ++x) {
      const float a = std::clamp(values[x] * opacity, 0.0f, 255.0f);
      row[x] =
          qRgba(int(red * a + 0.5f), int(green * a + 0.5f), int(blue * a + 0.5f), int(a + 0.5f));
    }
  }
  return area;
}
