#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// The canvas's arithmetic: how the window's content area is scaled into the space the canvas
// is given, the zoom presets and their labels, and the background-picture drag.
namespace CanvasGeometry {

// Empty space kept around the window preview on each side.
constexpr qreal margin = 36;
// The mock title bar above the content area; never scaled.
constexpr qreal titleBarHeight = 22;
constexpr qreal maxFitScale = 8;

// Screen points per content point that fit content into area, less the margins on both sides.
// Each available side is at least 100; the result is at most 8. A content side that is no size
// does not limit the fit.
qreal fitScale(const QSizeF &area, const QSizeF &content);

// The chosen zoom, else the fit.
qreal scale(const QSizeF &area, const QSizeF &content, std::optional<qreal> zoom);

// The size of the scrolled holder of a preview that needs room (margins included) in area:
// at least as large as the visible part of area. With scroll bars, each one that is needed
// takes barExtent from the other direction, which may make the other needed too.
QSizeF holderSize(const QSizeF &area, const QSizeF &room, bool scrollBars, qreal barExtent);

// The fixed zoom factors of the zoom menu, smallest first.
const QList<qreal> &zoomPresets();

// "Fit" without a zoom, else the scale in percent, truncated ("75%").
QString zoomLabel(std::optional<qreal> zoom);

// The background picture's offsets after a drag of translation screen points (right and down
// positive) at scale s that began with the offsets origin. Offsets are content points, a
// positive y moving the picture up, so the picture follows the pointer.
QPointF draggedOffsets(const QPointF &origin, const QPointF &translation, qreal s);

} // namespace CanvasGeometry
