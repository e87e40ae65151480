#pragma once

#include "model/dmgtextoverlay.h"

#include <QFont>
#include <QString>

// The face a text overlay's stored font name stands for, as the editor names and offers it.
namespace TextOverlayFont {

// Names the face drawn and the size in whole points: "DejaVu Sans Bold - 12 pt".
QString displayName(const DMGTextOverlay &overlay);

// The face at the overlay's size, at least 8 points.
QFont font(const DMGTextOverlay &overlay);

} // namespace TextOverlayFont
