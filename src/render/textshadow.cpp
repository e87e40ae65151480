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

// `out` (height × width) becomes `in` (width × height) transposed, in tiles that stay in cache.
void transpose(const float *in, int width, int height, float *out) {
  constexpr int kTile = 16;
  for (int y0 = 0; y0 < height; y0 += kTile)
    for (int x0 = 0; x0 < width; x0 += kTile)
      for (int y = y0; y < std::min(height, y0 + kTile); ++y)
        for (int x = x0; x < std::min(width, x0 + kTile); ++x)
          out[qsizetype(x) * height + y] = in[qsizetype(y) * width + x];
}

// The first pixel of the row with some alpha, or `width`; eight pixels are tested at a time.
int firstInk(const QRgb *row, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    QRgb any = 0;
    for (int i = 0; i < 8; ++i)
      any |= row[x + i];
    if (qAlpha(any) != 0)
      break;
  }
  while (x < width && qAlpha(row[x]) == 0)
    ++x;
  return x;
}

} // namespace

QRect TextShadow::blurAndTint(QImage &layer, double sigma, const QColor &colour) {
  const int w = layer.width(), h = layer.height();
  // The ink's bounds, grown by how far the three boxes reach together: outside them the
  // result is transparent, so only that part is blurred (the blur pads with zeros anyway).
  QRect ink;
  for (int y = 0; y < h; ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
    const int x0 = firstInk(row, w);
    if (x0 == w)
      continue;
    int x1 = w - 1;
    while (x1 > x0 && qAlpha(row[x1]) == 0)
      --x1;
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
  // Scratch kept per thread: fresh large buffers would cost a page fault every 4 KiB.
  thread_local std::vector<float> alpha, transposed, sums, other;
  const size_t count = size_t(aw) * size_t(ah);
  for (std::vector<float> *buffer : {&alpha, &transposed, &other})
    if (buffer->size() < count)
      buffer->resize(count);
  sums.resize(std::max({sums.size(), size_t(aw), size_t(ah)}));
  std::fill_n(alpha.begin(), count, 0.0f);
  for (int y = ink.top(); y <= ink.bottom(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
    float *values = alpha.data() + qsizetype(y - area.y()) * aw - area.x();
    for (int x = ink.left(); x <= ink.right(); ++x)
      values[x] = float(row[x] >> 24);
  }
  layer.fill(Qt::transparent);
  // Along the rows first, on the transposed alpha (box blurs along the two axes commute).
  transpose(alpha.data(), aw, ah, transposed.data());
  if (reach > 0)
    for (int width : widths)
      if (const int r = (width - 1) / 2; r > 0)
        blurColumns(transposed, sums, other, ah, aw, r);
  transpose(transposed.data(), ah, aw, alpha.data());
  if (reach > 0)
    for (int width : widths)
      if (const int r = (width - 1) / 2; r > 0)
        blurColumns(alpha, sums, other, aw, ah, r);

  const float red = colour.redF(), green = colour.greenF(), blue = colour.blueF();
  const float opacity = colour.alphaF();
  for (int y = 0; y < ah; ++y) {
    auto *row = reinterpret_cast<QRgb *>(layer.scanLine(area.y() + y)) + area.x();
    const float *values = alpha.data() + qsizetype(y) * aw;
    // Integer clamps and conversions only, so that the loop is vectorised. The blur leaves
    // alpha in [0, 255] up to rounding, which the conversions absorb.
    for (int x = 0; x < aw; ++x) {
      const float a = values[x] * opacity;
      const auto channel = [a](float c) {
        const int v = int(c * a + 0.5f);
        return QRgb(v < 0 ? 0 : v > 255 ? 255 : v);
      };
      row[x] = channel(1.0f) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
    }
  }
  return area;
}
