#include "dropshadow.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace DropShadow {

namespace {

// The shadow is blurred at a quarter of its size, which is smooth enough once scaled up.
constexpr int reduction = 4;

// One box blur of the alpha bytes along rows (step 1) or columns (step = bytes per line).
void boxBlur(uchar *bits, int count, int lines, int step, int lineStep, int radius) {
  std::vector<int> line(count);
  const int window = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    uchar *start = bits + l * lineStep;
    for (int i = 0; i < count; ++i)
      line[i] = start[i * step];
    int sum = 0;
    for (int i = -radius; i <= radius; ++i)
      sum += (i >= 0 && i < count) ? line[i] : 0;
    for (int i = 0; i < count; ++i) {
      start[i * step] = uchar(sum / window);
      const int out = i - radius;
      const int in = i + radius + 1;
      sum += (in < count ? line[in] : 0) - (out >= 0 ? line[out] : 0);
    }
  }
}

} // namespace

int margin(qreal radius) {
  return int(std::ceil(radius * 1.5));
}

QImage image(const QSize &size, qreal cornerRadius, qreal radius, const QColor &color) {
  const int m = margin(radius);
  const QSize full = size + QSize(2 * m, 2 * m);
  const QSize small((full.width() + reduction - 1) / reduction,
                    (full.height() + reduction - 1) / reduction);
  QImage alpha(small, QImage::Format_Alpha8);
  alpha.fill(0);
  {
    QPainter painter(&alpha);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(1.0 / reduction, 1.0 / reduction);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(m, m, size.width(), size.height()), cornerRadius, cornerRadius);
  }
  // Three box blurs come close to a Gaussian with a deviation of half the radius.
  const int box = qMax(1, int(std::lround(radius / 2 / reduction)));
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(alpha.bits(), small.width(), small.height(), 1, int(alpha.bytesPerLine()), box);
    boxBlur(alpha.bits(), small.height(), small.width(), int(alpha.bytesPerLine()), 1, box);
  }
  QImage shadow(full, QImage::Format_ARGB32_Premultiplied);
  shadow.fill(Qt::transparent);
  QPainter painter(&shadow);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(), full), alpha);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(shadow.rect(), color);
  return shadow;
}

} // namespace DropShadow
