#pragma once

#include "canvas/overlayboxlayer.h"
#include "model/dmgoverlayimage.h"

// The canvas layer of the overlay pictures: draws each picture stretched into its box, lets a
// click select one (switching to background mode and the arrange tab), deselects the picture
// on a click into empty space, and commits a moved or resized box through
// AppState::commitOverlayBounds.
class OverlaysLayer : public OverlayBoxLayer<DMGOverlayImage> {
  Q_OBJECT

public:
  explicit OverlaysLayer(AppState &state, QWidget *parent = nullptr);

protected:
  const QList<DMGOverlayImage> &stateElements() const override;
  std::optional<QUuid> stateSelection() const override;
  void select(const QUuid &id) override;
  void pressedEmptySpace() override;
  void commit(const QUuid &id, const QRectF &bounds) override;
  void drawElement(QPainter &painter, const DMGOverlayImage &overlay, const QRectF &rect) override;
};
