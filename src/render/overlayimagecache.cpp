#include "overlayimagecache.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Cache {
  QMutex mutex;
  QHash<QString, QImage> images;
};

Cache &cache() {
  static Cache instance;
  return instance;
}

} // namespace

QImage OverlayImageCache::image(const QString &key) {
  Cache &c = cache();
  QMutexLocker lock(&c.mutex);
  return c.images.value(key);
}

void OverlayImageCache::store(const QImage &image, const QString &key) {
  Cache &c = cache();
  QMutexLocker lock(&c.mutex);
  c.images.insert(key, image);
}

void OverlayImageCache::remove(const QString &key) {
  Cache &c = cache();
  QMutexLocker lock(&c.mutex);
  c.images.remove(key);
}
