#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

// Reading picture files and the resolution they carry. A picture's size in points is its
// pixel size at its stored resolution; a file that names none counts as 72 dpi.
namespace PictureFile {

// Largest picture file read (larger ones are refused unread).
constexpr qint64 maxFileBytes = 256ll * 1024 * 1024;

// The bytes of a regular file of at most maxFileBytes; none for anything else (a missing
// file, a folder, a FIFO, a device) or when reading fails.
std::optional<QByteArray> read(const QString &path);

// Decodes picture bytes (any format Qt reads, EXIF orientation applied), keeping alpha and
// recording the stored resolution (72 dpi when the file names none). Null when undecodable.
QImage decode(const QByteArray &bytes);
// Decodes the file at path with the format chosen by its name; the fallback for pictures
// whose contents alone are not recognised. Refuses the same files as read().
QImage decodeByName(const QString &path);

// Size of the picture in points.
QSizeF pointSize(const QImage &image);
// Records the resolution in dots per inch on the picture (written into PNG files).
void setDpi(QImage &image, double dpiX, double dpiY);

// The resolution stored in a PNG's pHYs chunk, in dots per metre; none when it has none.
std::optional<QSize> pngPixelsPerMetre(const QByteArray &bytes);

} // namespace PictureFile
