#include "overlayimageresolver.h"

#include "builtinarrowlibrary.h"
#include "imageloading.h"
#include "overlayimagecache.h"

#include <QFileInfo>

namespace {

// The arrow whose picture a file path names: by the file's stem, by a resource file name,
// or by an identifier anywhere in the path (the temporary copies "velmora-<id>.png").
std::optional<QString> inferBuiltInID(const QString &path) {
  if (path.isEmpty())
    return std::nullopt;
  const QString stem = QFileInfo(path).completeBaseName();
  const auto &arrows = BuiltInArrowLibrary::all();
  for (const auto &arrow : arrows)
    if (arrow.id == stem)
      return arrow.id;
  for (const auto &arrow : arrows)
    if (arrow.bundledFilename && QFileInfo(*arrow.bundledFilename).completeBaseName() == stem)
      return arrow.id;
  for (const auto &arrow : arrows)
    if (path.contains(arrow.id))
      return arrow.id;
  return std::nullopt;
}

} // namespace

QImage OverlayImageResolver::load(const DMGOverlayImage &overlay) {
  const QString &source = overlay.sourcePath;
  if (!source.isEmpty()) {
    if (QImage cached = OverlayImageCache::image(source); !cached.isNull())
      return cached;
    if (QFileInfo::exists(source)) {
      if (QImage image = BackgroundRenderer::loadImageWithAlpha(source); !image.isNull())
        return image;
    }
  }

  const std::optional<QString> id =
      overlay.builtInArrowID ? overlay.builtInArrowID : inferBuiltInID(source);
  if (!id)
    return {};
  if (const auto path = BuiltInArrowLibrary::filePath(*id)) {
    if (QImage image = BackgroundRenderer::loadImageWithAlpha(*path); !image.isNull())
      return image;
  }
  QImage drawn = BuiltInArrowLibrary::previewImage(*id);
  if (!drawn.isNull())
    OverlayImageCache::store(drawn, source.isEmpty() ? *id : source);
  return drawn;
}
