// sips, tiffutil and iconutil, checked with readers we did not write (Qt's PNG reader,
// libtiff, tiffinfo, Little CMS's transicc, libicns).
#include "diskimage/icns/icns.h"
#include "support/icnsargb.h"
#include "support/toolrun.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

QImage picture(int width, int height, bool alpha) {
  QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y,
                     qRgba(x * 255 / width, y * 255 / height, 90, alpha ? 40 + x % 200 : 255));
  return image;
}

QString save(const QTemporaryDir &dir, const QString &name, const QImage &image) {
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// Every directory of a TIFF as straight RGBA pixels, with its resolution, through libtiff.
struct TiffPage {
  QImage image;
  float dpi = 0;
};

std::vector<TiffPage> readTiff(const QString &path) {
  std::vector<TiffPage> pages;
  TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
  if (!tiff)
    return pages;
  do {
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TiffPage page;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.dpi);
    std::uint16_t samples = 0;
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    EXPECT_EQ(samples, 4);
    // Decoded rows hold the stored (unassociated) RGBA values.
    page.image = QImage(int(width), int(height), QImage::Format_RGBA8888);
    for (std::uint32_t y = 0; y < height; ++y)
      EXPECT_EQ(TIFFReadScanline(tiff, page.image.scanLine(int(y)), y, 0), 1);
    page.image = page.image.convertToFormat(QImage::Format_ARGB32);
    pages.push_back(page);
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

} // namespace

TEST(Sips, RewritesTheResolutionAndKeepsThePixels) {
  QTemporaryDir dir;
  const QImage source = picture(30, 20, true);
  const QString path = save(dir, "background.png", source);
  const ToolRun run = runTool("sips", {"-s", "dpiWidth", "144", "-s", "dpiHeight", "144", path});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, path + "\n  " + path + "\n");
  const QImage back(path);
  EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 144, 0.05);
  EXPECT_NEAR(back.dotsPerMeterY() * 0.0254, 144, 0.05);
  EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), source);

  for (const QStringList &bad :
       {QStringList{"-s", "dpiWidth", "x", path}, QStringList{"-s", "format", "jpeg", path},
        QStringList{"-s", "dpiWidth", "72", dir.filePath("missing.png")}}) {
    const ToolRun failed = runTool("sips", bad);
    EXPECT_EQ(failed.exitCode, 1) << bad.join(' ').toStdString();
    EXPECT_TRUE(failed.err.startsWith("sips: ")) << failed.err.toStdString();
  }
}

TEST(Tiffutil, CombinesOneAndTwoTimesPicturesIntoAHiDpiTiff) {
  QTemporaryDir dir;
  const QImage oneX = picture(60, 40, true), twoX = picture(120, 80, true);
  const QString a = save(dir, "background.png", oneX);
  const QString b = save(dir, "background@2x.png", twoX);
  const QString out = dir.filePath("background.tiff");
  const ToolRun run = runTool("tiffutil", {"-cathidpicheck", a, b, "-out", out});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

  const std::vector<TiffPage> pages = readTiff(out);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].dpi, 72.0f);
  EXPECT_EQ(pages[1].dpi, 144.0f);
  EXPECT_EQ(pages[0].image, oneX);
  EXPECT_EQ(pages[1].image, twoX);

  const ToolRun info = runProgram("tiffinfo", {out});
  EXPECT_EQ(info.out.count("Compression Scheme: LZW"), 2) << info.out.toStdString();
  EXPECT_EQ(info.out.count("horizontal differencing"), 2);
  EXPECT_TRUE(info.out.contains("ImageDescription: background@2x.png"));
  // The Mac tool's own tags: its name and the samples' format.
  EXPECT_EQ(info.out.count("Software: tiffutil v294"), 2) << info.out.toStdString();
  EXPECT_EQ(info.out.count("Sample Format: unsigned integer"), 2) << info.out.toStdString();
  EXPECT_TRUE(QFile(out).open(QIODevice::ReadOnly));
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.read(2), "MM");
}

// Rows per strip and the ICC profile of every directory, through libtiff.
struct TiffLayout {
  std::uint32_t rowsPerStrip = 0;
  QByteArray icc;
};

std::vector<TiffLayout> tiffLayout(const QString &path) {
  std::vector<TiffLayout> pages;
  TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
  if (!tiff)
    return pages;
  do {
    TiffLayout page;
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &page.rowsPerStrip);
    std::uint32_t length = 0;
    void *data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data))
      page.icc = QByteArray(static_cast<const char *>(data), qsizetype(length));
    pages.push_back(page);
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

TEST(Tiffutil, CutsStripsOfAtMost128KiBAndTagsEveryImageWithAProfile) {
  struct Case {
    const char *what;
    int width, height;
    bool alpha;
    std::optional<QColorSpace> profile; // of the source pictures
    std::uint32_t rows1x, rows2x;
    QColorSpace expected;
    const char *description; // of the images' profile
  };
  const std::vector<Case> cases = {
      // The Mac tool's own output for a 540 × 380 RGBA pair has 60 and 30 rows per strip.
      {"RGBA without a profile", 540, 380, true, std::nullopt, 60, 30, QColorSpace::SRgb,
       "sRGB IEC61966-2.1"},
      {"RGB with Qt's sRGB", 300, 200, false, QColorSpace(QColorSpace::SRgb), 145, 72,
       QColorSpace::SRgb, "sRGB IEC61966-2.1"},
      {"RGB with Display P3", 300, 200, false, QColorSpace(QColorSpace::DisplayP3), 145, 72,
       QColorSpace::DisplayP3, "Display P3"},
  };
  for (const Case &c : cases) {
    QTemporaryDir dir;
    QImage oneX = picture(c.width, c.height, c.alpha);
    QImage twoX = picture(2 * c.width, 2 * c.height, c.alpha);
    if (c.profile) {
      oneX.setColorSpace(*c.profile);
      twoX.setColorSpace(*c.profile);
    }
    const QString a = save(dir, "a.png", oneX), b = save(dir, "b.png", twoX);
    const QString out = dir.filePath("out.tiff");
    const ToolRun run = runTool("tiffutil", {"-cathidpicheck", a, b, "-out", out});
    ASSERT_EQ(run.exitCode, 0) << c.what << run.err.toStdString();
    const std::vector<TiffLayout> pages = tiffLayout(out);
    ASSERT_EQ(pages.size(), 2u) << c.what;
    EXPECT_EQ(pages[0].rowsPerStrip, c.rows1x) << c.what;
    EXPECT_EQ(pages[1].rowsPerStrip, c.rows2x) << c.what;
    for (const TiffLayout &page : pages) {
      const QColorSpace space = QColorSpace::fromIccProfile(page.icc);
      EXPECT_EQ(space, c.expected) << c.what;
      EXPECT_EQ(space.description().toStdString(), c.description) << c.what;
    }
    // A profile of the source's own is carried byte for byte.
    if (c.expected == QColorSpace::DisplayP3)
      EXPECT_EQ(pages[0].icc, QImage(a).colorSpace().iccProfile()) << c.what;
    const ToolRun info = runProgram("tiffinfo", {out});
    EXPECT_EQ(info.out.count("ICC Profile: <present>"), 2) << info.out.toStdString();
  }
}

// Little CMS, given the images' sRGB profile, converts colours to CIELAB as with its own
// built-in sRGB: at most 0.1 ΔE apart for the corners of the cube and a spread of colours.
TEST(Tiffutil, ItsSrgbProfileConvertsColoursAsLittleCmsOwnSrgb) {
  QTemporaryDir dir;
  const QString a = save(dir, "a.png", picture(8, 6, true));
  const QString b = save(dir, "b.png", picture(16, 12, true));
  const QString out = dir.filePath("out.tiff");
  ASSERT_EQ(runTool("tiffutil", {"-cathidpicheck", a, b, "-out", out}).exitCode, 0);
  const std::vector<TiffLayout> pages = tiffLayout(out);
  ASSERT_FALSE(pages.empty());
  const QString profile = dir.filePath("srgb.icc");
  {
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pages[0].icc);
  }
  QByteArray colours;
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 51)
        colours += QByteArray::number(r) + ' ' + QByteArray::number(g) + ' ' +
                   QByteArray::number(b) + '\n';
  auto lab = [&](const QString &input) {
    QProcess transicc;
    transicc.start("transicc", {"-i" + input, "-o*Lab", "-t1", "-n"});
    transicc.write(colours);
    transicc.closeWriteChannel();
    EXPECT_TRUE(transicc.waitForFinished(60000));
    EXPECT_EQ(transicc.exitCode(), 0) << transicc.readAllStandardError().toStdString();
    std::vector<std::array<double, 3>> values;
    for (const QByteArray &line : transicc.readAllStandardOutput().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() == 3)
        values.push_back({fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()});
    }
    return values;
  };
  const auto ours = lab(profile), theirs = lab("*sRGB");
  ASSERT_EQ(ours.size(), 216u);
  ASSERT_EQ(theirs.size(), ours.size());
  double worst = 0;
  for (std::size_t k = 0; k < ours.size(); ++k)
    worst = std::max(worst, std::hypot(ours[k][0] - theirs[k][0], ours[k][1] - theirs[k][1],
                                       ours[k][2] - theirs[k][2]));
  EXPECT_LT(worst, 0.1);
}

TEST(Tiffutil, RefusesAPairThatIsNotExactlyOneAndTwoTimes) {
  QTemporaryDir dir;
  const QString a = save(dir, "a.png", picture(60, 40, false));
  const QString b = save(dir, "b.png", picture(120, 81, false));
  const QString out = dir.filePath("out.tiff");
  const ToolRun run = runTool("tiffutil", {"-cathidpicheck", a, b, "-out", out});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("not exactly twice")) << run.err.toStdString();
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_EQ(
      runTool("tiffutil", {"-cathidpicheck", a, dir.filePath("none.png"), "-out", out}).exitCode,
      1);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(Iconutil, PacksAnIconsetIntoAnIcnsWithTheRightTypes) {
  QTemporaryDir dir;
  const QString iconset = dir.filePath("icon.iconset");
  QDir().mkpath(iconset);
  for (const diskimage::icns::IconsetSlot &slot : diskimage::icns::iconsetSlots())
    picture(slot.pixels, slot.pixels, true).save(iconset + "/" + slot.fileName, "PNG");
  const QString out = dir.filePath("Volume.icns");
  const ToolRun run = runTool("iconutil", {"-c", "icns", iconset, "-o", out});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const auto entries = diskimage::icns::read(diskimage::binary::Bytes(bytes.begin(), bytes.end()));
  ASSERT_EQ(entries.size(), 10u);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const auto &slot = diskimage::icns::iconsetSlots()[k];
    EXPECT_EQ(entries[k].type, slot.type);
    if (slot.argb) {
      // 16 and 32 pixels at 1x: the picture's straight ARGB values, plane by plane.
      const QImage source = picture(slot.pixels, slot.pixels, true);
      std::vector<std::uint32_t> expected;
      for (int y = 0; y < slot.pixels; ++y)
        for (int x = 0; x < slot.pixels; ++x)
          expected.push_back(source.pixel(x, y));
      EXPECT_EQ(unpackArgb(entries[k].data, expected.size()), expected) << slot.fileName;
      continue;
    }
    const QImage image = QImage::fromData(QByteArray(
        reinterpret_cast<const char *>(entries[k].data.data()), qsizetype(entries[k].data.size())));
    EXPECT_EQ(image.size(), QSize(slot.pixels, slot.pixels)) << slot.fileName;
  }
  // libicns walks the file and lists every entry, the table of contents first.
  const ToolRun listing = runProgram("icns2png", {"-l", out});
  EXPECT_EQ(listing.exitCode, 0) << listing.err.toStdString();
  const qsizetype toc = listing.out.indexOf("'TOC '");
  EXPECT_GE(toc, 0) << listing.out.toStdString();
  for (const char *type : {"ic04", "ic05", "ic11", "ic10"})
    EXPECT_GT(listing.out.indexOf(QString("'") + type + "'"), toc) << type;
  EXPECT_TRUE(listing.out.contains("11 elements total")) << listing.out.toStdString();
}

TEST(Iconutil, RefusesWrongSizesAndEmptyIconsets) {
  QTemporaryDir dir;
  const QString iconset = dir.filePath("bad.iconset");
  QDir().mkpath(iconset);
  const QString out = dir.filePath("bad.icns");
  EXPECT_EQ(runTool("iconutil", {"-c", "icns", iconset, "-o", out}).exitCode, 1);
  picture(20, 20, false).save(iconset + "/icon_16x16.png", "PNG");
  const ToolRun run = runTool("iconutil", {"-c", "icns", iconset, "-o", out});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("expected 16x16")) << run.err.toStdString();
  EXPECT_EQ(runTool("iconutil", {"-c", "iconset", iconset}).exitCode, 1);
  EXPECT_FALSE(QFile::exists(out));
}

TEST(SigningTools, FailWithOneClearMessageAndSignNothing) {
  const struct {
    const char *tool;
    QStringList arguments;
    const char *says;
  } cases[] = {
      {"codesign",
       {"--sign", "Developer ID Application: X", "--force", "--timestamp", "/tmp/a.dmg"},
       "nothing was signed"},
      {"xcrun",
       {"notarytool", "submit", "/tmp/a.dmg", "--keychain-profile", "p", "--wait"},
       "nothing was submitted"},
      {"xcrun", {"stapler", "staple", "/tmp/a.dmg"}, "nothing was stapled"},
      {"xcrun", {"altool"}, "unable to find utility \"altool\""},
  };
  for (const auto &c : cases) {
    const ToolRun run = runTool(c.tool, c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.tool;
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
  }
}
