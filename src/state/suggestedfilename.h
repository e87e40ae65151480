#pragma once

#include <QString>

// The file name a save panel suggests for a volume name and an extension (without the dot).
// A "/" in the name would make it a path and becomes "-"; an empty name, which would leave a
// hidden file, becomes "Untitled".
QString suggestedFileName(const QString &volumeName, const QString &extension);
