#include "textshadow.h"

#include "boxblur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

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
  const std::array<int, 3> radii = BoxBlur::gaussianRadii(sigma);
  const int reach = radii[0] + radii[1] + radii[2];
  const QRect area = ink.adjusted(-reach, -reach, reach, reach).intersected(layer.rect());
  if (area.isEmpty()) {
    layer.fill(Qt::transparent);
    return {};
  }
  const int aw = area.width(), ah = area.height();
  // Kept per thread: a fresh large buffer would cost a page fault every 4 KiB.
  thread_local std::vector<float> alpha;
  const size_t count = size_t(aw) * size_t(ah);
  if (alpha.size() < count)
    alpha.resize(count);
  std::fill_n(alpha.begin(), count, 0.0f);
  for (int y = ink.top(); y <= ink.bottom(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
    float *values = alpha.data() + qsizetype(y - area.y()) * aw - area.x();
    for (int x = ink.left(); x <= ink.right(); ++x)
      values[x] = float(row[x] >> 24);
  }
  layer.fill(Qt::transparent);
  BoxBlur::blur(alpha.data(), aw, ah, radii);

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
