#pragma once

#include "model/options.h"

#include <QString>

// Names as the image's file system compares them.
namespace VolumeNames {

// Whether `a` and `b` name the same entry of a folder: on HFS+ by its case folding, which skips
// ignorable characters such as U+200D; on APFS case- and normalisation-insensitively.
bool same(FilesystemKind filesystem, const QString &a, const QString &b);

} // namespace VolumeNames
