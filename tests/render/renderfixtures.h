#pragma once

#include "model/dmgproject.h"
#include "render/backgroundrenderer.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace RenderFixtures {

// A project with a 600 × 332 content area and a plain colour background.
inline DMGProject project(const CodableColor &background = {1, 1, 1, 1}) {
  DMGProject p;
  p.windowWidth = 600;
  p.windowHeight = 360;
  p.backgroundKind = BackgroundKind::color;
  p.backgroundColor = background;
  return p;
}

// The decoded PNG of the project's background at scale times the content size.
inline QImage render(const DMGProject &p, int scale = 1) {
  const auto png = BackgroundRenderer::pngData(p, 600 * scale, 332 * scale);
  if (!png)
    return {};
  return QImage::fromData(*png, "png").convertToFormat(QImage::Format_ARGB32);
}

// Bounding box of the pixels that match, in pixels; empty when none does.
template <typename Predicate> QRect inkBounds(const QImage &picture, Predicate matches) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (matches(row[x])) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Text ink: nearly black.
inline bool dark(QRgb c) {
  return qAlpha(c) > 128 && std::max({qRed(c), qGreen(c), qBlue(c)}) < 100;
}
// Shadow ink: clearly red.
inline bool reddish(QRgb c) {
  return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}

} // namespace RenderFixtures
