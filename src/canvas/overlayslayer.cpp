#include "overlayslayer.h"

#include "render/overlayimageresolver.h"
#include "state/appstate.h"

#include <QPainter>

OverlaysLayer::OverlaysLayer(AppState &state, QWidget *parent) : OverlayBoxLayer(state, parent) {
  refresh();
}

const QList<DMGOverlayImage> &OverlaysLayer::stateElements() const {
  return mState.project().overlayImages;
}

std::optional<QUuid> OverlaysLayer::stateSelection() const {
  return mState.overlaySelection();
}

void OverlaysLayer::select(const QUuid &id) {
  if (mState.overlaySelection() != id)
    mState.selectOverlay(id);
}

void OverlaysLayer::pressedEmptySpace() {
  mState.selectOverlay(std::nullopt);
}

void OverlaysLayer::commit(const QUuid &id, const QRectF &bounds) {
  mState.commitOverlayBounds(id, bounds);
}

void OverlaysLayer::drawElement(QPainter &painter, const DMGOverlayImage &overlay,
                                const QRectF &rect) {
  // Cached pictures are not decoded again; a missing picture leaves the box invisible.
  const QImage picture = OverlayImageResolver::load(overlay);
  if (!picture.isNull())
    painter.drawImage(rect, picture);
}
