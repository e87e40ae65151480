#pragma once

#include <QByteArray>
#include <QImage>

// A fast PNG writer for rendered backgrounds: 8-bit RGBA, the image's resolution in a pHYs
// chunk, rows filtered and deflated in parallel bands joined into one zlib stream.
namespace PngEncoder {

// The PNG file of image; empty when it cannot be made.
QByteArray encode(const QImage &image);

} // namespace PngEncoder
