#include "iconlayout.h"

#include "dmgproject.h"

#include <algorithm>

double IconLayout::labelZoneWidth(double iconSize) {
  return std::max(64.0, 1.7 * iconSize);
}

QSizeF IconLayout::slotSize(double iconSize, double textSize, bool labelOnBottom) {
  return {labelZoneWidth(iconSize), labelOnBottom ? iconSize + 8 + (textSize + 2) : iconSize};
}

QSizeF IconLayout::slotSize(const DMGProject &project) {
  return slotSize(project.iconSize, project.textSize, project.labelOnBottom);
}

QPointF IconLayout::graphicCenter(const DMGItem &item, const DMGProject &project) {
  if (!project.labelOnBottom)
    return item.position();
  return {item.x, item.y - (project.textSize + 2) * 0.5};
}
