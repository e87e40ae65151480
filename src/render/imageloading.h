#pragma once

#include <QImage>
#include <QString>

namespace BackgroundRenderer {

// The picture at path with its alpha channel and its true point size (see PictureFile),
// from the overlay image cache when it holds the path, else read, decoded and cached under
// the path. A file that only its name lets Qt decode is returned uncached. Null when the
// file cannot be opened as a picture.
QImage loadImageWithAlpha(const QString &path);

} // namespace BackgroundRenderer
