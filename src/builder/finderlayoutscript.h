#pragma once

#include <QString>

#include <optional>

struct DMGProject;

// The AppleScript that has the Finder lay out the mounted volume's window.
namespace FinderLayoutScript {

// The script for the volume mounted at mountPoint, naming the background picture inside
// ".background" when there is one. Numbers are clamped to 32 bits and truncated; the disk
// name and the item names are quoted so that any name stays a literal text.
QString text(const DMGProject &project, const QString &mountPoint,
             const std::optional<QString> &backgroundName);

// A field value as the script writes it: limited to the 32-bit range (not a number counts
// as 0), truncated toward zero.
qint64 number(double value);

} // namespace FinderLayoutScript
