#include "canvascontentarea.h"

#include "canvas/canvasdropdelegate.h"
#include "canvas/canvasgeometry.h"
#include "canvas/canvashint.h"
#include "canvas/canvasicons.h"
#include "canvas/guidelines.h"
#include "canvas/overlayslayer.h"
#include "canvas/textoverlayslayer.h"
#include "l10n/l10n.h"
#include "render/backgroundrenderer.h"
#include "state/appstate.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal cornerRadius = 8;
constexpr qreal hintSpacing = 8;
// Movement after which a press is a background drag.
constexpr qreal dragThreshold = 1;

QImage rendered(const DMGProject &project, const QRectF &rect, bool includeOverlays,
                qreal pixelRatio) {
  const QSizeF size(qMax<qreal>(1, rect.width()), qMax<qreal>(1, rect.height()));
  return BackgroundRenderer::image(project, size, includeOverlays, pixelRatio);
}

} // namespace

CanvasContentArea::CanvasContentArea(AppState &state, QWidget *parent)
    : QWidget(parent), mState(state), mHint(new CanvasHint(this)),
      mOverlays(new OverlaysLayer(state, this)), mTexts(new TextOverlaysLayer(state, mOverlays)),
      mGuides(new GuideLines(this)), mIcons(new CanvasIcons(state, this, mGuides)),
      mDrops(new CanvasDropDelegate(state, this, [this] { return mScale; })) {
  mHint->move(int(hintSpacing), int(hintSpacing));
  mHint->raise();
  connect(&mState, &AppState::changed, this, [this] {
    updateHint();
    updateLayers();
    update();
  });
  updateHint();
  updateLayers();
}

void CanvasContentArea::setScale(qreal scale) {
  mScale = scale;
  const QSizeF content = mState.project().contentSize();
  mOverlays->setScale(scale, content);
  mTexts->setScale(scale, content);
  mIcons->setScale(scale);
  updateHint();
  update();
}

void CanvasContentArea::updateLayers() {
  // The overlay and text layers exist in background mode only; elsewhere the background
  // shows the overlays baked in.
  mOverlays->setVisible(mState.editorMode() == EditorMode::background);
}

void CanvasContentArea::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  mOverlays->setGeometry(rect());
  mTexts->setGeometry(mOverlays->rect());
  mGuides->setGeometry(rect());
}

void CanvasContentArea::paintBackground(QPainter &painter, const AppState &state,
                                        const QRectF &rect) {
  const DMGProject &project = state.project();
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const bool hasOverlays = !project.overlayImages.isEmpty() || !project.textOverlays.isEmpty();
  // Outside background mode the overlays and texts have no layers of their own, so they are
  // shown baked in, as the build renders them.
  if (state.editorMode() != EditorMode::background && hasOverlays) {
    painter.drawImage(rect, rendered(project, rect, true, ratio));
    return;
  }
  switch (project.backgroundKind) {
  case BackgroundKind::gradient: {
    const auto [start, end] = BackgroundRenderer::gradientUnitPoints(project.gradientAngle);
    const auto at = [&rect](QPointF unit) {
      return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height());
    };
    QLinearGradient gradient(at(start), at(end));
    gradient.setColorAt(0, project.gradientStart.color());
    gradient.setColorAt(1, project.gradientEnd.color());
    painter.fillRect(rect, gradient);
    break;
  }
  case BackgroundKind::color:
    painter.fillRect(rect, project.backgroundColor.color());
    break;
  case BackgroundKind::image:
    if (state.hasBackgroundImage())
      painter.drawImage(rect, rendered(project, rect, false, ratio));
    else
      painter.fillRect(rect, project.backgroundColor.color());
    break;
  }
}

void CanvasContentArea::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The window's rounded lower corners; the title bar above holds the upper ones.
  QPainterPath outline;
  const qreal above = CanvasGeometry::titleBarHeight;
  outline.addRoundedRect(QRectF(0, -above, width(), height() + above), cornerRadius, cornerRadius);
  painter.setClipPath(outline);
  paintBackground(painter, mState, QRectF(rect()));
}

bool CanvasContentArea::backgroundDraggable() const {
  return mState.editorMode() == EditorMode::background && mState.hasBackgroundImage();
}

void CanvasContentArea::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  mPressPos = event->position();
  mDragging = false;
}

void CanvasContentArea::mouseMoveEvent(QMouseEvent *event) {
  if (!mPressPos || !(event->buttons() & Qt::LeftButton))
    return QWidget::mouseMoveEvent(event);
  const QPointF translation = event->position() - *mPressPos;
  if (!mDragging && translation.manhattanLength() >= dragThreshold && backgroundDraggable())
    mDragging = true;
  if (mDragging)
    dragBackground(translation);
}

void CanvasContentArea::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !mPressPos)
    return QWidget::mouseReleaseEvent(event);
  const QPointF moved = event->position() - *mPressPos;
  const bool click = !mDragging && moved.manhattanLength() < QApplication::startDragDistance();
  mPressPos.reset();
  mDragging = false;
  mDragOrigin.reset();
  if (click)
    clickEmptySpace();
}

void CanvasContentArea::dragBackground(const QPointF &translation) {
  // The mode or the picture may have changed since the drag began.
  if (!backgroundDraggable())
    return;
  mState.setSelection(std::nullopt);
  if (!mDragOrigin) {
    const DMGProject &project = mState.project();
    mDragOrigin = QPointF(project.backgroundImageOffsetX, project.backgroundImageOffsetY);
  }
  const QPointF offsets = CanvasGeometry::draggedOffsets(*mDragOrigin, translation, mScale);
  mState.editProject([&offsets](DMGProject &project) {
    project.backgroundImageOffsetX = offsets.x();
    project.backgroundImageOffsetY = offsets.y();
  });
  mState.markDirty();
}

void CanvasContentArea::clickEmptySpace() {
  // In background mode the item selection stays.
  if (mState.editorMode() != EditorMode::background)
    mState.selectItem(std::nullopt);
  mState.selectOverlay(std::nullopt);
  mState.selectTextOverlay(std::nullopt);
}

void CanvasContentArea::updateHint() {
  QString key;
  if (mState.editorMode() == EditorMode::background) {
    const DMGProject &project = mState.project();
    if (mState.hasBackgroundImage())
      key = QStringLiteral("bg_drag_hint");
    else if (project.overlayImages.isEmpty() && project.textOverlays.isEmpty())
      key = QStringLiteral("bg_mode_hint");
  }
  mHint->setVisible(!key.isEmpty());
  if (!key.isEmpty()) {
    mHint->setText(L10n::t(key), qMax<qreal>(11 * mScale, 9));
    mHint->raise();
  }
}
