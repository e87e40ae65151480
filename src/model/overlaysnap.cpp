#include "overlaysnap.h"

#include "dmgitem.h"
#include "iconlayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// One horizontal candidate: the rectangle's coordinate that is compared, the line it may snap
// to, and the move that puts it there.
struct XSnap {
  double test;
  double target;
  std::function<double(const QRectF &rect, double target)> apply; // the new x
};

// Written out so that an upper bound below the lower one, or a NaN, stays well defined:
// the lower bound first, then the upper one wins.
double clampUpperWins(double value, double lower, double upper) {
  return std::min(std::max(value, lower), upper);
}

} // namespace

OverlaySnap::SnappedValue OverlaySnap::snapValue(double value, const QList<double> &candidates,
                                                 double threshold) {
  double best = threshold;
  std::optional<double> chosen;
  for (double candidate : candidates) {
    const double distance = std::abs(candidate - value);
    if (distance <= best) {
      best = distance;
      chosen = candidate;
    }
  }
  if (chosen)
    return {*chosen, chosen};
  return {value, std::nullopt};
}

OverlaySnap::SnappedMove OverlaySnap::snapMove(const QRectF &rect, const QSizeF &contentSize,
                                               const QList<DMGItem> &items, double iconSize,
                                               double threshold) {
  double x = rect.x();
  double y = rect.y();
  const double width = rect.width();
  const double height = rect.height();
  std::optional<OverlaySnapGuide> rowGuide;
  std::optional<OverlaySnapGuide> columnGuide;

  QList<double> rows;
  rows.reserve(items.size() + 1);
  for (const DMGItem &item : items)
    rows.append(item.y);
  rows.append(contentSize.height() / 2);
  const SnappedValue row = snapValue(y + height / 2, rows, threshold);
  if (row.guide) {
    y = *row.guide - height / 2;
    rowGuide = OverlaySnapGuide{false, *row.guide};
  }

  const double half = IconLayout::labelZoneWidth(iconSize) / 2;
  const auto centreOn = [](const QRectF &r, double target) { return target - r.width() / 2; };
  const auto rightEdgeOn = [](const QRectF &r, double target) { return target - r.width(); };
  const auto leftEdgeOn = [](const QRectF &, double target) { return target; };
  const QRectF moved(x, y, width, height);
  const double centreX = x + width / 2;
  QList<XSnap> columns;
  columns.reserve(items.size() * 3 + 1);
  for (const DMGItem &item : items) {
    columns.append({centreX, item.x, centreOn});
    columns.append({x + width, item.x - half, rightEdgeOn});
    columns.append({x, item.x + half, leftEdgeOn});
  }
  columns.append({centreX, contentSize.width() / 2, centreOn});

  double best = threshold;
  const XSnap *picked = nullptr;
  for (const XSnap &entry : columns) {
    const double distance = std::abs(entry.test - entry.target);
    if (distance <= best) {
      best = distance;
      picked = &entry;
    }
  }
  if (picked) {
    x = picked->apply(moved, picked->target);
    columnGuide = OverlaySnapGuide{true, picked->target};
  }

  x = clampUpperWins(x, 0, contentSize.width() - width);
  y = clampUpperWins(y, 0, contentSize.height() - height);

  SnappedMove result{QRectF(x, y, width, height), {}};
  if (rowGuide)
    result.guides.append(*rowGuide);
  if (columnGuide)
    result.guides.append(*columnGuide);
  return result;
}

QRectF OverlaySnap::centeredBounds(const QRectF &rect, const QSizeF &contentSize, bool horizontal,
                                   bool vertical) {
  double x = horizontal ? (contentSize.width() - rect.width()) / 2 : rect.x();
  double y = vertical ? (contentSize.height() - rect.height()) / 2 : rect.y();
  x = clampUpperWins(x, 0, std::max(contentSize.width() - rect.width(), 0.0));
  y = clampUpperWins(y, 0, std::max(contentSize.height() - rect.height(), 0.0));
  return {x, y, rect.width(), rect.height()};
}
