#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QUuid>

struct DMGItem;

// One alignment line shown while an icon is dragged: vertical at x = pos, or horizontal at
// y = pos, in content points.
struct AlignGuide {
  QUuid id = QUuid::createUuid();
  bool vertical = false;
  double pos = 0;
};

// Where a dragged icon's centre goes: it follows the pointer, stays 16 content points inside
// each edge, and snaps to the other items' centres and the content's centre lines.
namespace IconDrag {

inline constexpr double edgeInset = 16;
inline constexpr double snapThreshold = 7;

struct Placement {
  QPointF centre;
  // At most two guides, the vertical one first.
  QList<AlignGuide> guides;
};

// pointer is in content points; others are the visible items other than the dragged one, in
// list order. Of candidates equally near the later one wins, so the content's centre wins a
// tie. A snapped value is not clamped again.
Placement place(QPointF pointer, const QSizeF &contentSize, const QList<DMGItem> &others);

} // namespace IconDrag
