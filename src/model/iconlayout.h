#pragma once

#include <QPointF>
#include <QSizeF>

struct DMGItem;
struct DMGProject;

// The geometry of an icon slot: the icon with its label, centred on the item's x. Its width is
// the label zone.
namespace IconLayout {

// max(64, 1.7 × iconSize).
double labelZoneWidth(double iconSize);

// Width: the label zone. Height: the icon, 8 points and a label line of textSize + 2 when the
// label is below the icon, else the icon alone.
QSizeF slotSize(double iconSize, double textSize, bool labelOnBottom);
QSizeF slotSize(const DMGProject &project);

// Centre of the icon picture: the item's point, raised by half a label line when the labels
// are below the icons.
QPointF graphicCenter(const DMGItem &item, const DMGProject &project);

} // namespace IconLayout
