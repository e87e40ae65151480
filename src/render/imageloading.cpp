#include "imageloading.h"

#include "overlayimagecache.h"
#include "picturefile.h"

QImage BackgroundRenderer::loadImageWithAlpha(const QString &path) {
  if (QImage cached = OverlayImageCache::image(path); !cached.isNull())
    return cached;
  const std::optional<QByteArray> bytes = PictureFile::read(path);
  if (!bytes)
    return PictureFile::decodeByName(path);
  QImage image = PictureFile::decode(*bytes);
  if (image.isNull())
    return PictureFile::decodeByName(path);
  OverlayImageCache::store(image, path);
  return image;
}
