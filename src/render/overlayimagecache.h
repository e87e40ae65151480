#pragma once

#include <QImage>
#include <QString>

// The process-wide cache of overlay pictures, keyed by file path (as written by the caller)
// or by built-in arrow identifier. Entries stay until removed. Safe to use from several
// threads at once; the lock is held only around the map access.
namespace OverlayImageCache {

// The entry under key; a null image when there is none.
QImage image(const QString &key);
// Adds or replaces the entry under key.
void store(const QImage &image, const QString &key);
// Removes the entry under key, if any.
void remove(const QString &key);

} // namespace OverlayImageCache
