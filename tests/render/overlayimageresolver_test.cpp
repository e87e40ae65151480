#include "arrowfolders.h"
#include "pixels.h"
#include "render/builtinarrowlibrary.h"
#include "render/imageloading.h"
#include "render/overlayimagecache.h"
#include "render/overlayimageresolver.h"
#include "render/picturefile.h"
#include "support/testenv.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QStandardPaths>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray encoded(const QImage &image, const char *format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QByteArray pngOf(const QImage &image) {
  return encoded(image, "png");
}

// The PNG without its pHYs chunk, as many tools write them.
QByteArray withoutDensity(const QByteArray &png) {
  const qsizetype at = png.indexOf("pHYs");
  return at < 0 ? png : png.left(at - 4) + png.mid(at + 4 + 9 + 4);
}

QImage picture(int width, int height, double dpi) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int x = 0; x < width / 2; ++x)
    image.setPixel(x, 0, qRgba(255, 0, 0, 255));
  PictureFile::setDpi(image, dpi, dpi);
  return image;
}

DMGOverlayImage overlayFor(const QString &path, std::optional<QString> arrow = std::nullopt) {
  DMGOverlayImage overlay;
  overlay.sourcePath = path;
  overlay.builtInArrowID = arrow;
  return overlay;
}

} // namespace

TEST(OverlayImageLoading, PointSizeFollowsTheStoredResolution) {
  QTemporaryDir dir;
  const struct {
    const char *name;
    QByteArray bytes;
    QSizeF points;
  } cases[] = {
      {"retina.png", pngOf(picture(800, 400, 144)), {400, 200}},
      {"plain.png", pngOf(picture(800, 400, 72)), {800, 400}},
      {"undeclared.png", withoutDensity(pngOf(picture(300, 100, 144))), {300, 100}},
      // The picture panels offer TIFF too.
      {"retina.tiff", encoded(picture(800, 400, 144), "tiff"), {400, 200}},
  };
  ASSERT_EQ(PictureFile::pngPixelsPerMetre(cases[2].bytes), std::nullopt);
  for (const auto &c : cases) {
    const QString path = dir.filePath(c.name);
    writeFile(path, c.bytes);
    const QImage image = BackgroundRenderer::loadImageWithAlpha(path);
    ASSERT_FALSE(image.isNull()) << c.name;
    EXPECT_EQ(PictureFile::pointSize(image), c.points) << c.name;
    EXPECT_TRUE(image.hasAlphaChannel()) << c.name;
    EXPECT_EQ(image.pixelColor(image.width() - 1, 0).alpha(), 0) << c.name; // transparency kept
  }
}

TEST(OverlayImageLoading, ReadsEachPathOnceUntilItIsRemoved) {
  QTemporaryDir dir;
  const QString path = dir.filePath("arrow.png");
  writeFile(path, pngOf(picture(20, 10, 72)));
  const QImage first = BackgroundRenderer::loadImageWithAlpha(path);
  ASSERT_FALSE(first.isNull());

  // Deleted after caching: still drawn from the cache, by the loader and the resolver.
  QFile::remove(path);
  EXPECT_EQ(BackgroundRenderer::loadImageWithAlpha(path), first);
  EXPECT_EQ(OverlayImageResolver::load(overlayFor(path)), first);

  OverlayImageCache::remove(path);
  OverlayImageCache::remove(dir.filePath("never-cached.png")); // no entry: nothing happens
  EXPECT_TRUE(BackgroundRenderer::loadImageWithAlpha(path).isNull());
  EXPECT_TRUE(OverlayImageResolver::load(overlayFor(path)).isNull());
}

TEST(OverlayImageLoading, RefusesFilesThatAreNotRegularOrTooLarge) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe.png");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString huge = dir.filePath("huge.png");
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngOf(picture(4, 4, 72)));
    ASSERT_TRUE(file.resize(PictureFile::maxFileBytes + 1)); // sparse
  }
  // A small file that claims 100000 × 100000 pixels.
  const QString bomb = dir.filePath("bomb.png");
  {
    QByteArray header = pngOf(picture(1, 1, 72));
    const qsizetype ihdr = header.indexOf("IHDR") + 4;
    const uchar side[4] = {0x00, 0x01, 0x86, 0xA0};
    header.replace(ihdr, 4, reinterpret_cast<const char *>(side), 4);
    header.replace(ihdr + 4, 4, reinterpret_cast<const char *>(side), 4);
    writeFile(bomb, header);
  }
  QElapsedTimer timer;
  timer.start();
  for (const QString &path : {fifo, huge, bomb, QStringLiteral("/dev/zero"), dir.path()}) {
    EXPECT_TRUE(BackgroundRenderer::loadImageWithAlpha(path).isNull()) << path.toStdString();
    EXPECT_TRUE(OverlayImageResolver::load(overlayFor(path)).isNull()) << path.toStdString();
  }
  EXPECT_LT(timer.elapsed(), 5000); // nothing blocked on the FIFO or read the whole file
}

TEST(OverlayImageResolver, FindsBuiltInArrows) {
  const ArrowFolders folders;
  const QImage bold = OverlayImageResolver::load(overlayFor(QString(), "arrow_blue_bold"));
  ASSERT_FALSE(bold.isNull());
  EXPECT_EQ(bold.size(), QSize(440, 172));
  const auto boldPath = BuiltInArrowLibrary::filePath("arrow_blue_bold");
  ASSERT_TRUE(boldPath);
  EXPECT_EQ(OverlayImageCache::image(*boldPath), bold);

  // A missing temporary copy of an arrow is recognised by its name and shown.
  const QString staleCopy = QDir::tempPath() + "/gone-dir/velmora-arrow_blue_curved.png";
  const QImage curved = OverlayImageResolver::load(overlayFor(staleCopy));
  ASSERT_FALSE(curved.isNull());
  EXPECT_EQ(curved, BuiltInArrowLibrary::previewImage("arrow_blue_curved"));

  // So is a stale path to a generated file or to the resource picture.
  EXPECT_FALSE(OverlayImageResolver::load(overlayFor("/old/home/arrow_blue_slim.png")).isNull());
  EXPECT_FALSE(
      OverlayImageResolver::load(overlayFor("/Old.app/Arrows/arrow_velmora_swoosh.png")).isNull());

  // Nothing to go by: none. An identifier that is no arrow never becomes a path.
  EXPECT_TRUE(OverlayImageResolver::load(overlayFor("/nowhere/holiday.png")).isNull());
  EXPECT_TRUE(OverlayImageResolver::load(overlayFor(QString())).isNull());
  EXPECT_TRUE(OverlayImageResolver::load(overlayFor("/nowhere/x.png", "../../x")).isNull());
  EXPECT_TRUE(OverlayImageResolver::load(overlayFor(QString(), "")).isNull());
}

TEST(OverlayImageResolver, DrawnArrowIsCachedUnderItsPathWhenNoFileCanBeWritten) {
  // No folder for generated pictures and none for the fallback: the arrow is drawn in memory.
  const ArrowFolders folders;
  QDir().mkpath(ArrowFolders::dataFolder());
  for (const QString &blocked :
       {ArrowFolders::dataFolder() + "/Velmora", ArrowFolders::fallbackFolder()})
    ASSERT_TRUE(QFile(blocked).open(QIODevice::WriteOnly)); // a file where a folder would go
  ASSERT_FALSE(BuiltInArrowLibrary::filePath("arrow_blue_3d"));

  const QImage drawn = OverlayImageResolver::load(overlayFor(QString(), "arrow_blue_3d"));
  ASSERT_FALSE(drawn.isNull());
  EXPECT_EQ(OverlayImageCache::image("arrow_blue_3d"), drawn);
  const QImage underPath =
      OverlayImageResolver::load(overlayFor("/gone/arrow_blue_3d.png", "arrow_blue_3d"));
  EXPECT_FALSE(underPath.isNull());
  EXPECT_EQ(OverlayImageCache::image("/gone/arrow_blue_3d.png"), underPath);
}

TEST(OverlayImageCache, StaysConsistentUnderConcurrentUse) {
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 0; i < 4; ++i) {
    paths << dir.filePath(QStringLiteral("p%1.png").arg(i));
    writeFile(paths.last(), pngOf(picture(16 + i, 8, 72)));
  }
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        const QString &path = paths[(i + t) % paths.size()];
        switch ((i * 7 + t) % 4) {
        case 0:
          if (BackgroundRenderer::loadImageWithAlpha(path).width() != 16 + paths.indexOf(path))
            ++failures;
          break;
        case 1:
          OverlayImageCache::remove(path);
          break;
        case 2:
          if (OverlayImageResolver::load(overlayFor(path)).isNull())
            ++failures;
          break;
        default:
          OverlayImageCache::store(picture(16 + paths.indexOf(path), 8, 72), path);
        }
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(failures, 0);
}
