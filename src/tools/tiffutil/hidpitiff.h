#pragma once

#include <QImage>
#include <QString>

// A two-resolution TIFF: the 1x picture at 72 dpi, then the 2x picture at 144 dpi, each an
// LZW-compressed 8-bit RGB(A) image with horizontal prediction, in strips of at most 128 KiB,
// tagged with the source's ICC profile or, without one, sRGB IEC61966-2.1, and named as made
// by "tiffutil v294".
namespace HiDpiTiff {

struct Picture {
  QImage image;
  QString description; // the source file's name
};

// Writes `path` atomically; false with `error` set on failure.
bool write(const QString &path, const Picture &oneX, const Picture &twoX, QString &error);

} // namespace HiDpiTiff
