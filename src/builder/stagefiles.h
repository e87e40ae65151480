#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Writing into the stage folder and the mounted volume. Nothing here follows a symbolic link
// at the destination: an entry that is already there makes the write fail instead.
namespace StageFiles {

// Creates path as a new regular file holding bytes. The reason when it fails, and then no
// file is left at path.
[[nodiscard]] std::optional<QString> writeNewFile(const QString &path, const QByteArray &bytes);

// Copies source (a file, a folder with everything in it, or a link as a link) to the new
// entry destination, keeping permissions. Files are copied on all cores, as clones where the
// file system can make them. The reason when it fails, naming the entry that failed.
[[nodiscard]] std::optional<QString> copyNew(const QString &source, const QString &destination);

} // namespace StageFiles
