#include "builtinarrowlibrary.h"

#include "arrowdrawings.h"
#include "imageloading.h"
#include "l10n/l10n.h"
#include "model/dmgprojectdefaults.h"
#include "overlayimagecache.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

// The arrow resources live in this static library; register them before first use.
static void registerArrowResources() {
  Q_INIT_RESOURCE(arrows);
}

namespace {

using BuiltInArrowLibrary::Arrow;

const Arrow *findArrow(const QString &id) {
  for (const Arrow &arrow : BuiltInArrowLibrary::all())
    if (arrow.id == id)
      return &arrow;
  return nullptr;
}

std::optional<QString> bundledPath(const QString &id) {
  static const bool registered = (registerArrowResources(), true);
  Q_UNUSED(registered);
  const Arrow *arrow = findArrow(id);
  if (!arrow || !arrow->bundledFilename)
    return std::nullopt;
  const QString path = QStringLiteral(":/Arrows/") + *arrow->bundledFilename;
  if (!QFileInfo(path).isFile())
    return std::nullopt;
  return path;
}

// The generated-pictures folder, created when missing; none when the system names no data
// folder.
std::optional<QString> cacheDirectory() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty())
    return std::nullopt;
  const QString folder = data + QStringLiteral("/Velmora/BuiltInArrows");
  QDir().mkpath(folder); // a failure shows when the file is written
  return folder;
}

// A folder of the user's own under the temporary directory, for the fallback pictures: the
// shared temporary directory itself is writable by everybody.
std::optional<QString> privateTemporaryDirectory() {
  const QString folder = QDir::tempPath() + QStringLiteral("/velmora-%1").arg(getuid());
  const QByteArray native = QFile::encodeName(folder);
  if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    return std::nullopt;
  struct stat info {};
  if (lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)))
    return std::nullopt;
  return folder;
}

QByteArray pngBytes(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  return writer.write(image) ? bytes : QByteArray();
}

// Draws the arrow and writes it to path atomically; caches the drawing under path.
bool writeDrawing(const QString &id, const QString &path) {
  const QImage image = ArrowDrawings::draw(id);
  if (image.isNull())
    return false;
  const QByteArray bytes = pngBytes(image);
  if (bytes.isEmpty())
    return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return false;
  OverlayImageCache::store(image, path);
  return true;
}

} // namespace

QString BuiltInArrowLibrary::Arrow::displayName() const {
  return L10n::t(nameKey);
}

const QList<Arrow> &BuiltInArrowLibrary::all() {
  static const QList<Arrow> arrows{
      {QStringLiteral("arrow_velmora_swoosh"), QStringLiteral("arrow.velmora_swoosh"),
       QStringLiteral("arrow_velmora_swoosh.png")},
      {QStringLiteral("arrow_blue_curved"), QStringLiteral("arrow.blue_curved"), std::nullopt},
      {QStringLiteral("arrow_blue_bold"), QStringLiteral("arrow.blue_bold"), std::nullopt},
      {QStringLiteral("arrow_blue_chevron"), QStringLiteral("arrow.blue_chevron"), std::nullopt},
      {QStringLiteral("arrow_blue_3d"), QStringLiteral("arrow.blue_3d"), std::nullopt},
      {QStringLiteral("arrow_white_bold"), QStringLiteral("arrow.white_bold"), std::nullopt},
      {QStringLiteral("arrow_gray_subtle"), QStringLiteral("arrow.gray_subtle"), std::nullopt},
      {QStringLiteral("arrow_blue_outline"), QStringLiteral("arrow.blue_outline"), std::nullopt},
      {QStringLiteral("arrow_blue_slim"), QStringLiteral("arrow.blue_slim"), std::nullopt},
  };
  return arrows;
}

QImage BuiltInArrowLibrary::previewImage(const QString &id) {
  if (const auto bundled = bundledPath(id)) {
    if (QImage image = BackgroundRenderer::loadImageWithAlpha(*bundled); !image.isNull())
      return image;
  }
  return ArrowDrawings::draw(id);
}

std::optional<QString> BuiltInArrowLibrary::filePath(const QString &id) {
  const Arrow *arrow = findArrow(id);
  if (!arrow) // an identifier from a project file never reaches a path unchecked
    return std::nullopt;
  if (arrow->bundledFilename)
    return bundledPath(id);

  const QString fileName = id + QStringLiteral(".png");
  if (const auto folder = cacheDirectory()) {
    const QString path = *folder + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(path) || writeDrawing(id, path))
      return path;
  }
  if (const auto folder = privateTemporaryDirectory()) {
    const QString path = *folder + QStringLiteral("/velmora-") + fileName;
    if (writeDrawing(id, path))
      return path;
  }
  return std::nullopt;
}

std::optional<QString> BuiltInArrowLibrary::defaultArrowPath() {
  return filePath(DMGProjectDefaults::defaultArrowID);
}

void BuiltInArrowLibrary::warmCache() {
  for (const Arrow &arrow : all())
    if (!arrow.bundledFilename)
      filePath(arrow.id);
}
