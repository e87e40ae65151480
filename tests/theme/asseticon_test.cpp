#include "theme/asseticon.h"
#include "theme/iconloader.h"
#include "theme/iconnames.h"
#include "theme/symbolimage.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Bounding box of the pixels that are not fully transparent.
QRect inkBounds(const QImage &image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0)
        bounds |= QRect(x, y, 1, 1);
  return bounds;
}

bool hasOpaquePixelOf(const QImage &image, QRgb color) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (argb.pixel(x, y) == color)
        return true;
  return false;
}

// Compiles a resource file holding Icons/<name>.png with the given picture.
QString compileIconResource(const QTemporaryDir &dir, const QString &name, const QImage &picture) {
  QDir(dir.path()).mkpath("Icons");
  picture.save(dir.filePath("Icons/" + name + ".png"));
  QFile qrc(dir.filePath("late.qrc"));
  qrc.open(QIODevice::WriteOnly);
  qrc.write(QString("<RCC><qresource prefix=\"/\"><file>Icons/%1.png</file></qresource></RCC>")
                .arg(name)
                .toUtf8());
  qrc.close();
  const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc";
  const QString output = dir.filePath("late.rcc");
  QProcess::execute(rcc, {"--binary", "-o", output, qrc.fileName()});
  return output;
}

} // namespace

TEST(IconLoader, EveryIconNameHasAPicture) {
  const QStringList names{IconNames::addTool,      IconNames::backgroundTool, IconNames::textTool,
                          IconNames::contentsTool, IconNames::licensesTool,   IconNames::removeTool,
                          IconNames::buildTool,    IconNames::layoutTab,      IconNames::volumeTab,
                          IconNames::fileInfoTab,  IconNames::arrangeTab,     IconNames::textTab};
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    const QImage picture = IconLoader::image(name);
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(inkBounds(picture).isEmpty());
  }
}

TEST(SymbolImage, EverySymbolNameHasADrawing) {
  const QStringList symbols{
      // tool column and inspector tabs
      "plus.app.fill", "photo.badge.plus", IconNames::textSymbol, "photo.fill",
      "square.grid.2x2.fill", "doc.text.fill", "nosign", "hammer.fill", "macwindow",
      "externaldrive.fill", "arrow.up.left.and.arrow.down.right",
      // inspector forms, settings window, build sheet, canvas
      "arrow.down", "arrow.right", "arrow.up.arrow.down", "trash", "questionmark.circle", "cube",
      "text.alignleft", "text.aligncenter", "text.alignright", "text.justify", "align.vertical.top",
      "align.vertical.center", "align.vertical.bottom", "globe", "paintpalette.fill",
      "arrow.triangle.2.circlepath", "info.circle.fill", "questionmark.circle.fill",
      "checkmark.circle.fill", "circle", "xmark.octagon.fill", "checkmark.seal.fill"};
  const QRgb red = qRgb(255, 0, 0);
  for (const QString &symbol : symbols) {
    SCOPED_TRACE(symbol.toStdString());
    EXPECT_TRUE(SymbolImage::hasDrawing(symbol));
    const QImage image = SymbolImage::image(symbol, 40, QColor(red));
    EXPECT_EQ(image.size(), QSize(40, 40));
    EXPECT_TRUE(hasOpaquePixelOf(image, red));
  }
  // An unknown name still draws something.
  EXPECT_FALSE(SymbolImage::hasDrawing("no.such.symbol"));
  EXPECT_TRUE(hasOpaquePixelOf(SymbolImage::image("no.such.symbol", 40, QColor(red)), red));
}

TEST(AssetIcon, MissingPictureShowsTheSymbolInItsColour) {
  const AssetIcon icon("no_such_icon", "hammer.fill", 50, QColor(0, 128, 0));
  const QImage image = icon.image();
  EXPECT_EQ(image.size(), QSize(50, 50));
  EXPECT_TRUE(hasOpaquePixelOf(image, qRgb(0, 128, 0)));
  // The symbol stays inside the centred 41 × 41 square.
  const QRect ink = inkBounds(image);
  EXPECT_TRUE(QRect(4, 4, 42, 42).contains(ink))
      << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
  EXPECT_GE(ink.height(), 30);

  const AssetIcon defaults("no_such_icon", "trash");
  EXPECT_EQ(defaults.size, 22);
  EXPECT_DOUBLE_EQ(defaults.size * AssetIcon::symbolScale, 18.04);
  EXPECT_EQ(defaults.image().size(), QSize(22, 22));

  // Sizes that are no size draw nothing rather than fail.
  for (qreal size : {0.0, -5.0, std::nan("")})
    EXPECT_TRUE(inkBounds(AssetIcon("tool_build", "trash", size).image()).isEmpty());
}

TEST(AssetIcon, PictureFillsTheSquare) {
  const QImage image = AssetIcon("tool_build", "hammer.fill", 46).image();
  EXPECT_EQ(image.size(), QSize(46, 46));
  EXPECT_GE(inkBounds(image).width(), 38);
}

TEST(IconLoader, PictureAddedAfterAMissIsFoundThenCached) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage wide(64, 32, QImage::Format_ARGB32);
  wide.fill(Qt::blue);
  // Found pictures stay cached for the process, so every run of the test takes a new name.
  static int runs = 0;
  const QString name = QStringLiteral("late_wide_%1").arg(++runs);
  const QString resource = compileIconResource(dir, name, wide);
  ASSERT_TRUE(QFile::exists(resource));

  EXPECT_TRUE(IconLoader::image(name).isNull());
  ASSERT_TRUE(QResource::registerResource(resource));
  EXPECT_FALSE(IconLoader::image(name).isNull());

  // Letterboxed, never stretched: 22 × 11 in the middle of the 22-point square.
  const QImage icon = AssetIcon(name, "trash").image();
  EXPECT_EQ(inkBounds(icon), QRect(0, 5, 22, 12).intersected(inkBounds(icon)));
  EXPECT_EQ(qAlpha(icon.pixel(11, 2)), 0);
  EXPECT_EQ(icon.pixel(11, 11), qRgb(0, 0, 255));
  EXPECT_EQ(qAlpha(icon.pixel(11, 19)), 0);

  // Once found, it stays even when the resource goes away.
  ASSERT_TRUE(QResource::unregisterResource(resource));
  EXPECT_FALSE(IconLoader::image(name).isNull());
}
