#pragma once

#include "canvas/overlayresizehandle.h"
#include "model/dmgitem.h"
#include "model/overlaysnap.h"

#include <QList>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <optional>

class AppState;

// A transparent editing layer over the canvas's content area that shows boxes of one kind
// (overlay pictures or texts) at the canvas scale and lets the user select a box with a click,
// move it with snapping and resize it by one of the eight handles of the selected box.
//
// It keeps a drawing copy of the boxes, the visible items, the icon size and the selection,
// refreshed from the state on every change except that the boxes are kept while a drag is
// under way; a drag changes only the copy, and the new rectangle is committed once, when the
// button is released. A press that hits no box is left to the widgets beneath (the event is
// ignored and goes on to the parent).
//
// View points are content points × scale; the layer's origin is the content area's top left.
template <typename Element> class OverlayBoxLayer : public QWidget {
public:
  // Gap within which a moved box snaps, in content points.
  static constexpr double snapThreshold = 7;

  qreal scale() const { return mScale; }
  QSizeF contentSize() const { return mContentSize; }
  // Given by the canvas; the layer redraws.
  void setScale(qreal scale, const QSizeF &contentSize);

  const QList<Element> &elements() const { return mElements; }
  bool isEditing() const { return mIsEditing; }
  bool isDragging() const { return mIsDragging; }
  const QList<OverlaySnapGuide> &activeGuides() const { return mActiveGuides; }

  // A box's rectangle in view points: its origin as stored, each side at least 1 point.
  QRectF viewRect(const QRectF &bounds) const;
  // The first handle of the box whose point is within max(10 × scale, 8) view points of p in
  // both axes.
  std::optional<OverlayResizeHandle> hitTestHandle(QPointF p, const QRectF &bounds) const;

protected:
  explicit OverlayBoxLayer(AppState &state, QWidget *parent);

  // Copies the state into the layer and redraws.
  void refresh();

  virtual const QList<Element> &stateElements() const = 0;
  virtual std::optional<QUuid> stateSelection() const = 0;
  // A click selected the box with that identifier.
  virtual void select(const QUuid &id) = 0;
  // A press reached the layer and hit no box.
  virtual void pressedEmptySpace() {}
  virtual void commit(const QUuid &id, const QRectF &bounds) = 0;
  virtual void drawElement(QPainter &painter, const Element &element, const QRectF &rect) = 0;

  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

  AppState &mState;

private:
  const Element *find(const QUuid &id) const;
  void beginDrag(const Element &element, QPointF point, std::optional<OverlayResizeHandle> handle);
  void drawGuides(QPainter &painter) const;
  void drawSelection(QPainter &painter, const QRectF &rect) const;

  QList<Element> mElements;
  QList<DMGItem> mItems;
  double mIconSize = 80;
  std::optional<QUuid> mSelectedID;
  qreal mScale = 1;
  QSizeF mContentSize{0, 0};
  bool mIsEditing = false;
  bool mIsDragging = false;
  std::optional<QUuid> mDragID;
  QRectF mDragStartBounds;
  QPointF mDragStartPoint;
  std::optional<OverlayResizeHandle> mDragHandle;
  QRectF mLiveBounds;
  QList<OverlaySnapGuide> mActiveGuides;
};
