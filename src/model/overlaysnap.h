#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

struct DMGItem;

// One alignment line to draw while a rectangle snaps: a vertical line at x = position, or a
// horizontal one at y = position, in content points.
struct OverlaySnapGuide {
  bool vertical = false;
  double position = 0;

  friend bool operator==(const OverlaySnapGuide &, const OverlaySnapGuide &) = default;
};

// Pulls a moved overlay rectangle onto the rows and columns of the icon centres, the edges of
// the icons' label zones and the window's centre lines. Content coordinates: origin at the top
// left, y downwards.
namespace OverlaySnap {

inline constexpr double defaultThreshold = 7;

struct SnappedValue {
  double snapped;
  std::optional<double> guide;
};

struct SnappedMove {
  QRectF bounds;
  // The horizontal guide first, then the vertical one, each only when that axis snapped.
  QList<OverlaySnapGuide> guides;
};

// The nearest candidate at most threshold away, the later one on equal distances; the value
// itself when none is that near. A value or candidate that is not a number never matches.
SnappedValue snapValue(double value, const QList<double> &candidates, double threshold);

// Snaps the rectangle's centre y to the items' y and the content's middle, and its centre or
// one edge to the items' x and label-zone edges or the content's centre, then clamps it into
// the content (a rectangle larger than the content ends flush with its right or bottom edge).
// The size never changes; the guides keep the snapped positions even when clamped away.
SnappedMove snapMove(const QRectF &rect, const QSizeF &contentSize, const QList<DMGItem> &items,
                     double iconSize, double threshold = defaultThreshold);

// Centres the rectangle on the chosen axes, then clamps it into the content, at 0 when it is
// larger than the content.
QRectF centeredBounds(const QRectF &rect, const QSizeF &contentSize, bool horizontal,
                      bool vertical);

} // namespace OverlaySnap
