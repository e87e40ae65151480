#pragma once

#include <QList>
#include <QObject>

class AppState;
class CanvasIcon;
class GuideLines;
class QWidget;

// Keeps one CanvasIcon per visible item in the content area, in the order of the project's
// items (later ones on top) and under the guide lines, placed at the canvas scale. Icons are
// kept by item identifier across changes, so an icon being dragged stays the same widget.
class CanvasIcons : public QObject {
  Q_OBJECT

public:
  // The icons become children of contentArea, stacked under guides.
  CanvasIcons(AppState &state, QWidget *contentArea, GuideLines *guides);

  void setScale(qreal scale);
  // In project order.
  const QList<CanvasIcon *> &icons() const { return mIcons; }

private:
  void sync();

  AppState &mState;
  QWidget *mContentArea;
  GuideLines *mGuides;
  QList<CanvasIcon *> mIcons;
  qreal mScale = 1;
};
