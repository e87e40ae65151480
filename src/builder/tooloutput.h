#pragma once

#include <QList>
#include <QString>

#include <optional>

// A mounted image: its device node and the folder its volume is mounted at.
struct Mount {
  QString device;
  QString mountPoint;
};

// An image attached from a file: the file and the device node of the whole disk.
struct AttachedImage {
  QString imagePath;
  QString device;
};

// Reading what the builder's tools print.
namespace ToolOutput {

// The device and mount point in the output of "hdiutil attach": mount lines are those that
// contain volumesFolder, and the mount point is the whole tab-separated field that begins with
// it; none when either is missing.
std::optional<Mount> parseAttach(const QString &output, const QString &volumesFolder);

// The images in the output of "hdiutil info": each begins at a line of "=", names its file on
// its "image-path" line and its devices on lines that begin with "/dev/", the whole disk first.
QList<AttachedImage> parseInfo(const QString &output);

// Kilobytes in the output of "du -sk"; 0 when it cannot be read.
qint64 duKilobytes(const QString &output);

// Image size in megabytes for contents of the given kilobytes: 40 % and 25 MB of room,
// never below 32 MB.
qint64 volumeSizeMB(qint64 kilobytes);

} // namespace ToolOutput
