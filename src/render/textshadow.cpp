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

// One running-sum box blur of radius r along rows (stride 1) or columns (stride width).
void boxBlur(std::vector<float> &values, std::vector<float> &scratch, int count, int length,
             int step, int stride, int r) {
  if (r <= 0)
    return;
  const float norm = 1.0f / float(2 * r + 1);
  for (int line = 0; line < count; ++line) {
    float *in = values.data() + qsizetype(line) * stride;
    float *out = scratch.data();
    float sum = 0;
    for (int i = -r; i <= r; ++i)
      if (i >= 0 && i < length)
        sum += in[qsizetype(i) * step];
    for (int i = 0; i < length; ++i) {
      out[i] = sum * norm;
      const int add = i + r + 1, drop = i - r;
      if (add < length)
        sum += in[qsizetype(add) * step];
      if (drop >= 0)
        sum -= in[qsizetype(drop) * step];
    }
    for (int i = 0; i < length; ++i)
      in[qsizetype(i) * step] = out[i];
  }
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
    std::vector<float> scratch(std::max(w, h));
    for (int width : boxWidths(sigma)) {
      const int r = (width - 1) / 2;
      boxBlur(alpha, scratch, h, w, 1, w, r);
      boxBlur(alpha, scratch, w, h, w, 1, r);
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
