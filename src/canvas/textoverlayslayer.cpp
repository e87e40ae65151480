#include "textoverlayslayer.h"

#include "render/textoverlaydrawing.h"
#include "state/appstate.h"

#include <QPainter>

TextOverlaysLayer::TextOverlaysLayer(AppState &state, QWidget *parent)
    : OverlayBoxLayer(state, parent) {
  refresh();
}

const QList<DMGTextOverlay> &TextOverlaysLayer::stateElements() const {
  return mState.project().textOverlays;
}

std::optional<QUuid> TextOverlaysLayer::stateSelection() const {
  return mState.textSelection();
}

void TextOverlaysLayer::select(const QUuid &id) {
  if (mState.textSelection() != id)
    mState.selectTextOverlay(id);
}

void TextOverlaysLayer::commit(const QUuid &id, const QRectF &bounds) {
  mState.commitTextOverlayBounds(id, bounds);
}

void TextOverlaysLayer::drawElement(QPainter &painter, const DMGTextOverlay &text,
                                    const QRectF &rect) {
  // The built background lays texts out the same way, so the canvas shows what the image gets.
  painter.save();
  TextOverlayDrawing::draw(painter, text, rect, scale(), QRectF(this->rect()));
  painter.restore();
}
