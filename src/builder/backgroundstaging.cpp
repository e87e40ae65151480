#include "dmgbuilder.h"

// Not built yet: the window gets no background picture.
std::optional<QString> DMGBuilder::stageBackground(const DMGProject &, const QString &) {
  return std::nullopt;
}
