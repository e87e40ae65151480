#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

class AppState;
class CanvasHint;
class QPainter;

// The window's content area on the canvas, scaled by the canvas: it draws the background
// layer, moves a background picture when it is dragged in background mode, clears the
// selection on a click into empty space and shows the background-mode hint. The layers of
// the later editing tools (overlay pictures, texts, item icons, guides) are child widgets
// stacked between the background and the hint, in that order.
class CanvasContentArea : public QWidget {
  Q_OBJECT

public:
  explicit CanvasContentArea(AppState &state, QWidget *parent = nullptr);

  qreal scale() const { return mScale; }
  void setScale(qreal scale);

  // The picture offsets when the background drag in progress began; none between drags.
  std::optional<QPointF> backgroundDragOrigin() const { return mDragOrigin; }
  CanvasHint *hint() const { return mHint; }

  // Paints the background layer into the rectangle that stands for the whole content area.
  static void paintBackground(QPainter &painter, const AppState &state, const QRectF &rect);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool backgroundDraggable() const;
  void dragBackground(const QPointF &translation);
  void clickEmptySpace();
  void updateHint();

  AppState &mState;
  CanvasHint *mHint;
  qreal mScale = 1;
  std::optional<QPointF> mPressPos;
  bool mDragging = false;
  std::optional<QPointF> mDragOrigin;
};
