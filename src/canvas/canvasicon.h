#pragma once

#include "canvas/icondrag.h"
#include "model/dmgitem.h"

#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
struct DMGProject;

// One item of the disk image on the canvas: its Finder icon with the name below it, centred on
// the item's position at the canvas scale. A click selects the item and shows the arrange tab;
// a drag moves it, snapping to the other items and the window's centre lines. In background
// mode the icon is faded and lets every click through.
class CanvasIcon : public QWidget {
  Q_OBJECT

public:
  using GuidesChanged = std::function<void(const QList<AlignGuide> &)>;

  // Where the parts of an icon lie, in the content area's screen points.
  struct Layout {
    QRectF stack;   // picture and label
    QRectF picture; // P × P
    QRectF label;   // the text with its margins, centred under the picture
    QRectF frame;   // the selection frame, 2 points outside the stack
    QFont font;
    QStringList lines; // at most two
    double slotWidth = 0;
  };
  static Layout layout(const DMGItem &item, const DMGProject &project, qreal scale);

  CanvasIcon(AppState &state, const QUuid &itemID, GuidesChanged guidesChanged, QWidget *parent);

  QUuid itemID() const { return mItemID; }
  const Layout &currentLayout() const { return mLayout; }
  // Takes the item's current values and places the icon.
  void place(const DMGItem &item, const DMGProject &project, qreal scale, bool background);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void dragTo(QPointF at);

  AppState &mState;
  QUuid mItemID;
  GuidesChanged mGuidesChanged;
  DMGItem mItem;
  Layout mLayout;
  qreal mScale = 1;
  bool mFaded = false;
  std::optional<QPointF> mPressPos;
  bool mDragging = false;
};
