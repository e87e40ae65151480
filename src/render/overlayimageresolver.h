#pragma once

#include "model/dmgoverlayimage.h"

#include <QImage>

// Finds the picture of an overlay record: its own file first, then the built-in arrow that
// it names or that its path points to, as the generated picture file or drawn in memory.
namespace OverlayImageResolver {

// The overlay's picture; null when neither its file nor a built-in arrow yields one.
QImage load(const DMGOverlayImage &overlay);

} // namespace OverlayImageResolver
