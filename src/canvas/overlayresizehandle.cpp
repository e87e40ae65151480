#include "overlayresizehandle.h"

#include <cmath>

QPointF OverlayResizeHandles::offset(OverlayResizeHandle handle, const QSizeF &size) {
  const double w = size.width();
  const double h = size.height();
  switch (handle) {
  case OverlayResizeHandle::topLeft:
    return {0, 0};
  case OverlayResizeHandle::top:
    return {w / 2, 0};
  case OverlayResizeHandle::topRight:
    return {w, 0};
  case OverlayResizeHandle::right:
    return {w, h / 2};
  case OverlayResizeHandle::bottomRight:
    return {w, h};
  case OverlayResizeHandle::bottom:
    return {w / 2, h};
  case OverlayResizeHandle::bottomLeft:
    return {0, h};
  case OverlayResizeHandle::left:
    return {0, h / 2};
  }
  return {};
}

QRectF OverlayResizeHandles::apply(OverlayResizeHandle handle, double dx, double dy,
                                   const QRectF &rect) {
  double x = rect.x();
  double y = rect.y();
  double w = rect.width();
  double h = rect.height();
  switch (handle) {
  case OverlayResizeHandle::topLeft:
    x += dx, y += dy, w -= dx, h -= dy;
    break;
  case OverlayResizeHandle::top:
    y += dy, h -= dy;
    break;
  case OverlayResizeHandle::topRight:
    y += dy, w += dx, h -= dy;
    break;
  case OverlayResizeHandle::right:
    w += dx;
    break;
  case OverlayResizeHandle::bottomRight:
    w += dx, h += dy;
    break;
  case OverlayResizeHandle::bottom:
    h += dy;
    break;
  case OverlayResizeHandle::bottomLeft:
    x += dx, w -= dx, h += dy;
    break;
  case OverlayResizeHandle::left:
    x += dx, w -= dx;
    break;
  }
  if (std::abs(w) < minimumSide)
    w = minimumSide;
  if (std::abs(h) < minimumSide)
    h = minimumSide;
  return {x, y, w, h};
}
