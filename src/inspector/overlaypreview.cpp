#include "overlaypreview.h"

#include <QPainter>

#include <algorithm>

OverlayPreview::OverlayPreview(QWidget *parent) : QWidget(parent) {
  setFixedHeight(boxHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OverlayPreview::setPicture(const QImage &picture) {
  // The cache hands out the same shared picture each time, which compares without a pixel scan.
  if (picture == mPicture)
    return;
  mPicture = picture;
  update();
}

QRectF OverlayPreview::fitted(const QSizeF &picture, const QSizeF &box) {
  if (picture.isEmpty() || box.isEmpty())
    return {};
  const qreal scale = std::min(box.width() / picture.width(), box.height() / picture.height());
  const QSizeF size = picture * scale;
  return {QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size};
}

void OverlayPreview::paintEvent(QPaintEvent *) {
  if (mPicture.isNull())
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(fitted(mPicture.size(), size()), mPicture);
}
