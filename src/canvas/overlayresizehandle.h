#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>

// The eight handles of a box, in the order in which they are hit-tested and drawn.
enum class OverlayResizeHandle {
  topLeft,
  top,
  topRight,
  right,
  bottomRight,
  bottom,
  bottomLeft,
  left,
};

namespace OverlayResizeHandles {

// The smallest width and height a resize leaves, in content points.
inline constexpr double minimumSide = 16;

inline constexpr std::array<OverlayResizeHandle, 8> allCases = {
    OverlayResizeHandle::topLeft,     OverlayResizeHandle::top,
    OverlayResizeHandle::topRight,    OverlayResizeHandle::right,
    OverlayResizeHandle::bottomRight, OverlayResizeHandle::bottom,
    OverlayResizeHandle::bottomLeft,  OverlayResizeHandle::left,
};

// The handle's point relative to the origin of a box of that size (y downwards).
QPointF offset(OverlayResizeHandle handle, const QSizeF &size);

// The box after the handle moved by (dx, dy): the handle's edges follow the motion, then a
// width and then a height whose magnitude is below 16 become 16, with the origin kept. A side
// dragged 16 or more beyond the opposite edge stays negative.
QRectF apply(OverlayResizeHandle handle, double dx, double dy, const QRectF &rect);

} // namespace OverlayResizeHandles
