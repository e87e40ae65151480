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

// One running-sum box blur of radius r along each row.
void blurRows(std::vector<float> &values, std::vector<float> &scratch, int width, int height,
              int r) {
  const float norm = 1.0f / float(2 * r + 1);
  for (int y = 0; y < height; ++y) {
    float *row = values.data() + qsizetype(y) * width;
    float sum = 0;
    for (int x = 0; x <= r && x < width; ++x)
      sum += row[x];
    for (int x = 0; x < width; ++x) {
      scratch[x] = sum * norm;
      if (x + r + 1 < width)
        sum += row[x + r + 1];
      if (x - r >= 0)
        sum -= row[x - r];
    }
    std::copy(scratch.begin(), scratch.begin() + width, row);
  }
}

// The same along each column, walking the rows in memory order with one sum per column.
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

void TextShadow::blurAndTint(QImage &layer, double sigma, const QColor &colour) {
  const int w = layer.width(), h = layer.height();
  if (w == 0 || h == 0)
    return;
  std::vector<float> alpha(qsizetype(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
    for (int x = 0; x < w; ++x)
      alpha[qsizetype(y) * w + x] = float(qAlpha(row[x]));
  }
  if (sigma > 0.1) {
    std::vector<float> scratch(w), other(alpha.size());
    for (int width : boxWidths(sigma)) {
      const int r = (width - 1) / 2;
      if (r <= 0)
        continue;
      blurRows(alpha, scratch, w, h, r);
      blurColumns(alpha, scratch, other, w, h, r);
    }
  }
  const float red = colour.redF(), green = colour.greenF(), blue = colour.blueF();
  const float opacity = colour.alphaF();
  for (int y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const float a = std::clamp(alpha[qsizetype(y) * w + x] * opacity, 0.0f, 255.0f);
      row[x] =
          qRgba(int(red * a + 0.5f), int(green * a + 0.5f), int(blue * a + 0.5f), int(a + 0.5f));
    }
  }
}
