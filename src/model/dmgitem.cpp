#include "dmgitem.h"

#include "sametext.h"

DMGItem DMGItem::applicationsLink(QPointF point) {
  return DMGItem{.displayName = QStringLiteral("Applications"),
                 .x = point.x(),
                 .y = point.y(),
                 .symlinkTarget = QStringLiteral("/Applications")};
}

bool operator==(const DMGItem &lhs, const DMGItem &rhs) {
  return lhs.id == rhs.id && sameText(lhs.sourcePath, rhs.sourcePath) &&
         sameText(lhs.displayName, rhs.displayName) && lhs.x == rhs.x && lhs.y == rhs.y &&
         sameText(lhs.symlinkTarget, rhs.symlinkTarget) && lhs.hidden == rhs.hidden;
}
