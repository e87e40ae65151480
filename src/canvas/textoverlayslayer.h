#pragma once

#include "canvas/overlayboxlayer.h"
#include "model/dmgtextoverlay.h"

// The canvas layer of the text overlays, above the overlay pictures: draws each text with its
// font, colour, alignment and shadow at the canvas scale, lets a click select one and commits
// a moved or resized box through AppState::commitTextOverlayBounds. It takes only presses on
// a text or on a handle of the selected text; every other press goes on to the picture layer
// beneath, its parent.
class TextOverlaysLayer : public OverlayBoxLayer<DMGTextOverlay> {
  Q_OBJECT

public:
  explicit TextOverlaysLayer(AppState &state, QWidget *parent = nullptr);

protected:
  const QList<DMGTextOverlay> &stateElements() const override;
  std::optional<QUuid> stateSelection() const override;
  void select(const QUuid &id) override;
  void commit(const QUuid &id, const QRectF &bounds) override;
  void drawElement(QPainter &painter, const DMGTextOverlay &text, const QRectF &rect) override;
};
