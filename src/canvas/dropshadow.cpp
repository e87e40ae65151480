#include "dropshadow.h"

#include "render/boxblur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace DropShadow {

namespace {

// The shadow is blurred at a quarter of its size, which is smooth enough once scaled up.
constexpr int reduction = 4;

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
  const int radii[] = {box, box, box};
  std::vector<float> values(size_t(small.width()) * size_t(small.height()));
  for (int y = 0; y < small.height(); ++y)
    std::copy_n(alpha.constScanLine(y), small.width(), values.begin() + y * small.width());
  BoxBlur::blur(values.data(), small.width(), small.height(), radii);
  for (int y = 0; y < small.height(); ++y) {
    uchar *row = alpha.scanLine(y);
    for (int x = 0; x < small.width(); ++x)
      row[x] = uchar(std::clamp(std::lround(values[size_t(y) * small.width() + x]), 0L, 255L));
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
