#include "painteffects.h"

#include "render/textshadow.h"

#include <QPainter>

QImage PaintEffects::saturated(const QImage &image, qreal saturation) {
  if (saturation >= 1)
    return image;
  QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < result.height(); ++y) {
    auto *pixel = reinterpret_cast<QRgb *>(result.scanLine(y));
    for (int x = 0; x < result.width(); ++x) {
      const QRgb c = pixel[x];
      const qreal grey = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
      auto mix = [&](int channel) {
        return qBound(0, qRound(grey + saturation * (channel - grey)), qAlpha(c));
      };
      pixel[x] = qRgba(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)), qAlpha(c));
    }
  }
  return result;
}

void PaintEffects::paintGlow(QPainter &painter, const QImage &image, QPointF topLeft,
                             const QColor &colour, qreal radius) {
  if (radius <= 0 || colour.alpha() == 0 || image.isNull())
    return;
  const qreal ratio = image.devicePixelRatio();
  const int pad = qCeil(radius * 2 * ratio);
  QImage layer(image.width() + 2 * pad, image.height() + 2 * pad,
               QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter copy(&layer);
    QImage plain = image;
    plain.setDevicePixelRatio(1);
    copy.drawImage(pad, pad, plain);
  }
  // A glow radius spreads about twice the deviation of the blur.
  TextShadow::blurAndTint(layer, radius / 2 * ratio, colour);
  layer.setDevicePixelRatio(ratio);
  painter.drawImage(topLeft - QPointF(pad / ratio, pad / ratio), layer);
}
