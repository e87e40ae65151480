#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

class AppState;
class CanvasDropDelegate;
class CanvasHint;
class CanvasIcons;
class GuideLines;
class OverlaysLayer;
class QPainter;
class TextOverlaysLayer;

// The window's content area on the canvas, scaled by the canvas: it draws the background
// layer, moves a background picture when it is dragged in background mode, clears the
// selection on a click into empty space and shows the background-mode hint. The editing
// layers are child widgets stacked between the background and the hint: in background mode
// the overlay pictures with the texts over them, then the item icons and the guide lines of an
// icon drag. A press that no layer takes reaches the content area itself.
class CanvasContentArea : public QWidget {
  Q_OBJECT

public:
  explicit CanvasContentArea(AppState &state, QWidget *parent = nullptr);

  qreal scale() const { return mScale; }
  void setScale(qreal scale);

  // The picture offsets when the background drag in progress began; none between drags.
  std::optional<QPointF> backgroundDragOrigin() const { return mDragOrigin; }
  CanvasHint *hint() const { return mHint; }
  OverlaysLayer *overlaysLayer() const { return mOverlays; }
  TextOverlaysLayer *textOverlaysLayer() const { return mTexts; }
  CanvasIcons *icons() const { return mIcons; }
  GuideLines *guideLines() const { return mGuides; }
  CanvasDropDelegate *dropDelegate() const { return mDrops; }

  // Paints the background layer into the rectangle that stands for the whole content area.
  static void paintBackground(QPainter &painter, const AppState &state, const QRectF &rect);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool backgroundDraggable() const;
  void dragBackground(const QPointF &translation);
  void clickEmptySpace();
  void updateHint();
  void updateLayers();

  AppState &mState;
  CanvasHint *mHint;
  OverlaysLayer *mOverlays;
  TextOverlaysLayer *mTexts;
  GuideLines *mGuides;
  CanvasIcons *mIcons;
  CanvasDropDelegate *mDrops;
  qreal mScale = 1;
  std::optional<QPointF> mPressPos;
  bool mDragging = false;
  std::optional<QPointF> mDragOrigin;
};
