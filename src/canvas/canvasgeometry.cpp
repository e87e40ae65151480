#include "canvasgeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace CanvasGeometry {

namespace {

qreal available(qreal side) {
  const qreal room = side - 2 * margin;
  return room <= 100 ? 100 : room;
}

qreal ratio(qreal room, qreal content) {
  return content > 0 ? room / content : std::numeric_limits<qreal>::infinity();
}

} // namespace

qreal fitScale(const QSizeF &area, const QSizeF &content) {
  const qreal fit = std::min(ratio(available(area.width()), content.width()),
                             ratio(available(area.height()), content.height()));
  return std::min(fit, maxFitScale);
}

qreal scale(const QSizeF &area, const QSizeF &content, std::optional<qreal> zoom) {
  return zoom ? *zoom : fitScale(area, content);
}

QSizeF holderSize(const QSizeF &area, const QSizeF &room, bool scrollBars, qreal barExtent) {
  QSizeF visible = area;
  if (scrollBars) {
    const bool horizontal = room.width() > visible.width();
    if (horizontal)
      visible.rheight() -= barExtent;
    if (room.height() > visible.height()) {
      visible.rwidth() -= barExtent;
      if (!horizontal && room.width() > visible.width())
        visible.rheight() -= barExtent;
    }
  }
  return visible.expandedTo(room);
}

const QList<qreal> &zoomPresets() {
  static const QList<qreal> presets{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
  return presets;
}

QString zoomLabel(std::optional<qreal> zoom) {
  if (!zoom)
    return QStringLiteral("Fit");
  return QString::number(qint64(std::trunc(*zoom * 100))) + QLatin1Char('%');
}

QPointF draggedOffsets(const QPointF &origin, const QPointF &translation, qreal s) {
  return {origin.x() + translation.x() / s, origin.y() - translation.y() / s};
}

} // namespace CanvasGeometry
