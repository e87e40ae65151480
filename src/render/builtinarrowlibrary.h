#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// The nine ready-made arrows and their pictures. The first one's picture is an application
// resource ("Arrows" folder); the others are drawn and written as PNG files on demand into
// the user's data folder ("Velmora/BuiltInArrows"), or into a private temporary folder when
// that cannot be written.
namespace BuiltInArrowLibrary {

struct Arrow {
  QString id;                             // stored in overlays; also the name of the generated file
  QString nameKey;                        // localisation key of the name
  std::optional<QString> bundledFilename; // picture in the "Arrows" resources; none if drawn

  QString displayName() const;
};

// The arrows in picker order.
const QList<Arrow> &all();

// The resource picture, else the drawing; null for an identifier that names no drawn arrow
// and for an arrow whose resource picture is missing.
QImage previewImage(const QString &id);

// Path of a picture file of the arrow; none for an identifier that is not one of the arrows
// or when no file can be had. A generated file is reused unchanged once it exists.
std::optional<QString> filePath(const QString &id);

// Path of the new document's arrow picture (DMGProjectDefaults::defaultArrowID), as the
// template project takes it.
std::optional<QString> defaultArrowPath();

// Makes sure every drawn arrow has its generated file.
void warmCache();

} // namespace BuiltInArrowLibrary
