#include "asseticon.h"

#include "iconloader.h"
#include "symbolimage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

AssetIcon::AssetIcon(QString name, QString fallbackSymbol, qreal size,
                     std::optional<QColor> fallbackColor)
    : name(std::move(name)), fallbackSymbol(std::move(fallbackSymbol)), size(size),
      fallbackColor(std::move(fallbackColor)) {}

QColor AssetIcon::secondaryColor() {
  QColor color = QGuiApplication::palette().color(QPalette::WindowText);
  color.setAlphaF(0.5);
  return color;
}

void AssetIcon::paint(QPainter &painter, QPointF topLeft) const {
  if (!(size > 0 && size <= 4096))
    return;
  const QRectF frame(topLeft, QSizeF(size, size));
  const QImage picture = IconLoader::image(name);
  painter.save();
  if (!picture.isNull()) {
    // Fitted into the square, aspect kept, centred.
    QSizeF fitted = QSizeF(picture.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(frame.center());
    // Scaled smoothly to the pixels it covers, so large pictures do not alias when shrunk.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal zoom = qMax(painter.worldTransform().m11(), painter.worldTransform().m22());
    const QSize pixels = (fitted * ratio * qMax(zoom, 1.0)).toSize().expandedTo(QSize(1, 1));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target,
                      picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  } else {
    const qreal side = size * symbolScale;
    QRectF box(0, 0, side, side);
    box.moveCenter(frame.center());
    SymbolImage::paint(painter, fallbackSymbol, box, fallbackColor.value_or(secondaryColor()));
  }
  painter.restore();
}

QImage AssetIcon::image(qreal devicePixelRatio) const {
  const int pixels = SymbolImage::pixelSide(size * devicePixelRatio);
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
  return image;
}
