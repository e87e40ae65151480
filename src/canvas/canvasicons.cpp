#include "canvasicons.h"

#include "canvas/canvasicon.h"
#include "canvas/guidelines.h"
#include "state/appstate.h"

CanvasIcons::CanvasIcons(AppState &state, QWidget *contentArea, GuideLines *guides)
    : QObject(contentArea), mState(state), mContentArea(contentArea), mGuides(guides) {
  connect(&mState, &AppState::changed, this, &CanvasIcons::sync);
  sync();
}

void CanvasIcons::setScale(qreal scale) {
  mScale = scale;
  mGuides->setScale(scale);
  sync();
}

void CanvasIcons::sync() {
  const DMGProject &project = mState.project();
  const bool background = mState.editorMode() == EditorMode::background;
  QList<CanvasIcon *> old = mIcons;
  mIcons.clear();
  for (const DMGItem &item : project.items) {
    if (item.hidden)
      continue;
    CanvasIcon *icon = nullptr;
    for (qsizetype i = 0; i < old.size(); ++i) {
      if (old[i]->itemID() == item.id) {
        icon = old.takeAt(i);
        break;
      }
    }
    if (!icon) {
      icon = new CanvasIcon(
          mState, item.id, [this](const QList<AlignGuide> &guides) { mGuides->setGuides(guides); },
          mContentArea);
      icon->show();
    }
    icon->place(item, project, mScale, background);
    // Each one goes right under the guides, so the list order is the stacking order.
    icon->stackUnder(mGuides);
    mIcons.append(icon);
  }
  // An icon may be gone in the middle of its own mouse event.
  for (CanvasIcon *icon : old) {
    icon->hide();
    icon->deleteLater();
  }
}
