#include "overlayboxlayer.h"

#include "model/dmgoverlayimage.h"
#include "model/dmgtextoverlay.h"
#include "state/appstate.h"
#include "theme/apptheme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

const QColor guideColor = QColor::fromRgbF(1.0f, 0.19f, 0.45f);
const QColor frameColor = QColor::fromRgbF(0.2f, 0.78f, 0.36f);

// Left and top edges inside, right and bottom edges outside.
bool containsPoint(const QRectF &rect, QPointF p) {
  return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() &&
         p.y() < rect.bottom();
}

} // namespace

template <typename Element>
OverlayBoxLayer<Element>::OverlayBoxLayer(AppState &state, QWidget *parent)
    : QWidget(parent), mState(state) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&mState, &AppState::changed, this, [this] { refresh(); });
}

template <typename Element>
void OverlayBoxLayer<Element>::setScale(qreal scale, const QSizeF &contentSize) {
  mScale = scale;
  mContentSize = contentSize;
  update();
}

template <typename Element> void OverlayBoxLayer<Element>::refresh() {
  const DMGProject &project = mState.project();
  mIconSize = project.iconSize;
  mItems.clear();
  for (const DMGItem &item : project.items) {
    if (!item.hidden)
      mItems.append(item);
  }
  mIsEditing = mState.editorMode() == EditorMode::background;
  // Outside background mode clicks go to the widgets beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents, !mIsEditing);
  mSelectedID = stateSelection();
  if (!mIsDragging)
    mElements = stateElements();
  update();
}

template <typename Element> QRectF OverlayBoxLayer<Element>::viewRect(const QRectF &bounds) const {
  return {bounds.x() * mScale, bounds.y() * mScale,
          std::max(std::abs(bounds.width()) * mScale, 1.0),
          std::max(std::abs(bounds.height()) * mScale, 1.0)};
}

template <typename Element>
std::optional<OverlayResizeHandle>
OverlayBoxLayer<Element>::hitTestHandle(QPointF p, const QRectF &bounds) const {
  const QRectF rect = viewRect(bounds);
  const double tolerance = std::max(10 * mScale, 8.0);
  for (const OverlayResizeHandle handle : OverlayResizeHandles::allCases) {
    const QPointF point = rect.topLeft() + OverlayResizeHandles::offset(handle, rect.size());
    if (std::abs(p.x() - point.x()) <= tolerance && std::abs(p.y() - point.y()) <= tolerance)
      return handle;
  }
  return std::nullopt;
}

template <typename Element> const Element *OverlayBoxLayer<Element>::find(const QUuid &id) const {
  for (const Element &element : mElements) {
    if (element.id == id)
      return &element;
  }
  return nullptr;
}

template <typename Element> void OverlayBoxLayer<Element>::mousePressEvent(QMouseEvent *event) {
  if (!mIsEditing || event->button() != Qt::LeftButton)
    return event->ignore();
  const QPointF p = event->position();
  // The selected box's handles win over every body, also one drawn above them.
  if (mSelectedID) {
    if (const Element *selected = find(*mSelectedID)) {
      if (const auto handle = hitTestHandle(p, selected->bounds())) {
        beginDrag(*selected, p, handle);
        return event->accept();
      }
    }
  }
  for (auto it = mElements.crbegin(); it != mElements.crend(); ++it) {
    if (containsPoint(viewRect(it->bounds()), p)) {
      // Selecting refreshes the copy, so keep the box by value.
      const Element hit = *it;
      select(hit.id);
      beginDrag(hit, p, std::nullopt);
      return event->accept();
    }
  }
  pressedEmptySpace();
  event->ignore();
}

template <typename Element>
void OverlayBoxLayer<Element>::beginDrag(const Element &element, QPointF point,
                                         std::optional<OverlayResizeHandle> handle) {
  mIsDragging = true;
  mDragID = element.id;
  mDragStartBounds = element.bounds();
  mLiveBounds = mDragStartBounds;
  mDragStartPoint = point;
  mDragHandle = handle;
  mActiveGuides.clear();
}

template <typename Element> void OverlayBoxLayer<Element>::mouseMoveEvent(QMouseEvent *event) {
  // A press this layer left to the widgets beneath is followed by moves they must see too.
  if (!mIsDragging || !mDragID)
    return event->ignore();
  const QPointF p = event->position();
  // Always measured from the press, so snapping never adds up.
  const double dx = (p.x() - mDragStartPoint.x()) / mScale;
  const double dy = (p.y() - mDragStartPoint.y()) / mScale;
  if (mDragHandle) {
    mLiveBounds = OverlayResizeHandles::apply(*mDragHandle, dx, dy, mDragStartBounds);
    mActiveGuides.clear();
  } else {
    const auto snapped = OverlaySnap::snapMove(mDragStartBounds.translated(dx, dy), mContentSize,
                                               mItems, mIconSize, snapThreshold);
    mLiveBounds = snapped.bounds;
    mActiveGuides = snapped.guides;
  }
  for (Element &element : mElements) {
    if (element.id == *mDragID) {
      element.setBounds(mLiveBounds);
      break;
    }
  }
  update();
}

template <typename Element> void OverlayBoxLayer<Element>::mouseReleaseEvent(QMouseEvent *event) {
  if (!mIsDragging || event->button() != Qt::LeftButton)
    return event->ignore();
  const std::optional<QUuid> id = mDragID;
  const QRectF bounds = mLiveBounds;
  mIsDragging = false;
  mDragID.reset();
  mDragHandle.reset();
  mActiveGuides.clear();
  // The commit changes the project, whose update copies the boxes back and redraws.
  if (id)
    commit(*id, bounds);
}

template <typename Element> void OverlayBoxLayer<Element>::paintEvent(QPaintEvent *) {
  if (!(mScale > 0))
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  drawGuides(painter);
  for (const Element &element : mElements) {
    const QRectF rect = viewRect(element.bounds());
    drawElement(painter, element, rect);
    if (mIsEditing && element.id == mSelectedID)
      drawSelection(painter, rect);
  }
}

template <typename Element> void OverlayBoxLayer<Element>::drawGuides(QPainter &painter) const {
  painter.save();
  painter.setPen(QPen(guideColor, 1.0));
  for (const OverlaySnapGuide &guide : mActiveGuides) {
    const double at = guide.position * mScale;
    if (guide.vertical)
      painter.drawLine(QPointF(at, 0), QPointF(at, height()));
    else
      painter.drawLine(QPointF(0, at), QPointF(width(), at));
  }
  painter.restore();
}

template <typename Element>
void OverlayBoxLayer<Element>::drawSelection(QPainter &painter, const QRectF &rect) const {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(frameColor, 1.5));
  painter.drawRect(rect);
  const double d = std::max(8 * mScale, 6.0);
  const QColor accent = systemAccentColor();
  for (const OverlayResizeHandle handle : OverlayResizeHandles::allCases) {
    const QPointF centre = rect.topLeft() + OverlayResizeHandles::offset(handle, rect.size());
    const QRectF oval(centre.x() - d / 2, centre.y() - d / 2, d, d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(oval);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.0));
    painter.drawEllipse(oval);
  }
  painter.restore();
}

template class OverlayBoxLayer<DMGOverlayImage>;
template class OverlayBoxLayer<DMGTextOverlay>;
