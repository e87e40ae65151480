#include "dmgbuilder.h"

#include "builderror.h"
#include "fspath.h"
#include "model/dmgproject.h"
#include "render/backgroundrenderer.h"
#include "render/overlayimagecache.h"
#include "render/overlayimageresolver.h"
#include "shell.h"
#include "stagefiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

void writeFile(const QString &path, const QByteArray &bytes) {
  if (const std::optional<QString> failed = StageFiles::writeNewFile(path, bytes))
    throw BuildError(QStringLiteral("Could not write “%1”: %2").arg(path, *failed));
}

// The renderer caches the overlay pictures it reads from the build folder; they go with it.
class StagedOverlayEviction {
public:
  explicit StagedOverlayEviction(const DMGProject &prepared) : mPrepared(prepared) {}
  ~StagedOverlayEviction() {
    for (const DMGOverlayImage &overlay : mPrepared.overlayImages)
      OverlayImageCache::remove(overlay.sourcePath);
  }
  StagedOverlayEviction(const StagedOverlayEviction &) = delete;
  StagedOverlayEviction &operator=(const StagedOverlayEviction &) = delete;

private:
  const DMGProject &mPrepared;
};

// A content length as whole pixels, when it and twice it fit 64 bits.
std::optional<qint64> pixelLength(double points) {
  const double whole = std::trunc(points);
  constexpr double limit = 4611686018427387904.0; // 2^62
  if (!std::isfinite(whole) || whole >= limit || whole < -limit)
    return std::nullopt;
  return static_cast<qint64>(whole);
}

} // namespace

DMGProject DMGBuilder::prepareOverlaysForBuild(const DMGProject &project, const QString &folder) {
  DMGProject prepared = project;
  prepared.overlayImages.clear();
  for (qsizetype n = 0; n < project.overlayImages.size(); ++n) {
    const DMGOverlayImage &overlay = project.overlayImages[n];
    const QImage picture = OverlayImageResolver::load(overlay);
    if (picture.isNull()) {
      mLog(QStringLiteral("⚠️ Could not load overlay image — skipping."));
      continue;
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
      throw BuildError(QStringLiteral("Could not encode overlay PNG."));
    const QString file = folder + QStringLiteral("/overlay-%1.png").arg(n);
    QFile::remove(file);
    writeFile(file, png);
    DMGOverlayImage copy = overlay;
    copy.sourcePath = file;
    prepared.overlayImages.append(copy);
  }
  return prepared;
}

std::optional<QString> DMGBuilder::stageBackground(const DMGProject &project,
                                                   const QString &stage) {
  const QString folder = stage + QStringLiteral("/.background");
  if (project.backgroundKind == BackgroundKind::image &&
      (project.backgroundImagePath.isEmpty() || !QFileInfo::exists(project.backgroundImagePath)))
    return std::nullopt;
  // A new folder: nothing the project names can be in it, so the files below are ours.
  std::error_code error;
  std::filesystem::create_directory(fsPath(folder), error);
  if (error)
    throw BuildError(
        QStringLiteral("Could not create the folder “%1”: %2").arg(folder, describe(error)));

  const DMGProject prepared = prepareOverlaysForBuild(project, folder);
  const StagedOverlayEviction eviction(prepared);
  if (!project.overlayImages.isEmpty())
    mLog(
        QStringLiteral("Baking %1 overlay(s) into background…").arg(prepared.overlayImages.size()));

  const std::optional<qint64> width = pixelLength(project.contentSize().width());
  const std::optional<qint64> height = pixelLength(project.contentSize().height());
  if (!width || !height)
    return std::nullopt;
  const QString png = folder + QStringLiteral("/background.png");
  const QString png2x = folder + QStringLiteral("/background@2x.png");
  const QString tiff = folder + QStringLiteral("/background.tiff");
  const std::optional<QByteArray> picture = BackgroundRenderer::pngData(prepared, *width, *height);
  if (!picture)
    return std::nullopt;
  const std::optional<QByteArray> picture2x =
      BackgroundRenderer::pngData(prepared, 2 * *width, 2 * *height);
  if (!picture2x)
    return std::nullopt;

  for (const QString &path : {png, png2x, tiff})
    QFile::remove(path);
  writeFile(png, *picture);
  writeFile(png2x, *picture2x);
  const QString sips = QStringLiteral("/usr/bin/sips");
  auto setDpi = [&](const QString &path, const QString &dpi) {
    Shell::run(sips,
               {QStringLiteral("-s"), QStringLiteral("dpiWidth"), dpi, QStringLiteral("-s"),
                QStringLiteral("dpiHeight"), dpi, path},
               std::nullopt, mLog);
  };
  setDpi(png, QStringLiteral("72"));
  setDpi(png2x, QStringLiteral("144"));
  const ShellResult combined =
      Shell::run(QStringLiteral("/usr/bin/tiffutil"),
                 {QStringLiteral("-cathidpicheck"), png, png2x, QStringLiteral("-out"), tiff},
                 std::nullopt, mLog);
  if (combined.ok()) {
    QFile::remove(png);
    QFile::remove(png2x);
    return QStringLiteral("background.tiff");
  }
  mLog(QStringLiteral("⚠️ tiffutil failed — falling back to @2x PNG."));
  QFile::remove(png);
  writeFile(png, *picture2x);
  setDpi(png, QStringLiteral("144"));
  return QStringLiteral("background.png");
}
