#include "icondrag.h"

#include "model/dmgitem.h"

#include <cmath>
#include <optional>

namespace {

std::optional<double> nearest(double value, const QList<double> &candidates) {
  double best = IconDrag::snapThreshold;
  std::optional<double> taken;
  for (const double candidate : candidates) {
    const double distance = std::abs(candidate - value);
    if (distance <= best) {
      taken = candidate;
      best = distance;
    }
  }
  return taken;
}

} // namespace

IconDrag::Placement IconDrag::place(QPointF pointer, const QSizeF &contentSize,
                                    const QList<DMGItem> &others) {
  const double cw = contentSize.width();
  const double ch = contentSize.height();
  QList<double> xs;
  QList<double> ys;
  for (const DMGItem &item : others) {
    xs.append(item.x);
    ys.append(item.y);
  }
  xs.append(cw * 0.5);
  ys.append(ch * 0.5);

  // The upper bound wins when the content is narrower than twice the inset.
  double nx = std::min(cw - edgeInset, std::max(pointer.x(), edgeInset));
  double ny = std::min(ch - edgeInset, std::max(pointer.y(), edgeInset));
  Placement placement;
  if (const auto x = nearest(nx, xs)) {
    nx = *x;
    placement.guides.append(AlignGuide{.vertical = true, .pos = nx});
  }
  if (const auto y = nearest(ny, ys)) {
    ny = *y;
    placement.guides.append(AlignGuide{.vertical = false, .pos = ny});
  }
  placement.centre = QPointF(nx, ny);
  return placement;
}
