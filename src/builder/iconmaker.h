#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Makes an .icns file from any picture: the ten pictures of an icon set, converted by
// iconutil.
namespace IconMaker {

// Writes an .icns made from image at path. Never fails loudly: whatever goes wrong only
// leaves the file out.
void writeICNS(const QImage &image, const QString &path);

// image stretched over a square of pixels × pixels (transparency kept), as PNG at 72 dpi.
std::optional<QByteArray> pngData(const QImage &image, int pixels);

} // namespace IconMaker
