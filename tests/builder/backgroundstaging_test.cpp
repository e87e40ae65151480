#include "buildertestbase.h"

#include "render/builtinarrowlibrary.h"
#include "support/textink.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace {

QStringList entries(const QString &folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

DMGOverlayImage overlay(const QString &path) {
  DMGOverlayImage overlay;
  overlay.sourcePath = path;
  overlay.x = 100;
  overlay.y = 100;
  overlay.width = 220;
  overlay.height = 86;
  return overlay;
}

} // namespace

class BackgroundStagingTest : public BuilderTestBase {
protected:
  DMGProject project() const {
    DMGProject project = BuilderTestBase::project();
    project.windowWidth = 600;
    project.windowHeight = 360;
    return project;
  }
  QString script() const {
    QFile file(mTools.copyOf(QStringLiteral("script")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  QString staged(const QString &name = {}) const {
    return mTools.copyOf(QStringLiteral("staged/.background/")) + name;
  }
  // The log between the staging line and the image creation.
  QStringList stagingLines() const {
    const qsizetype from = mLog.indexOf(QStringLiteral("Staging 2 item(s)…")) + 1;
    return mLog.mid(from,
                    mLog.indexOf(QStringLiteral("Creating read/write image (32 MB)…")) - from);
  }
};

TEST_F(BackgroundStagingTest, RendersBothSizesAndCombinesThemIntoATiff) {
  ASSERT_EQ(build(project()), std::nullopt);
  const QImage single(mTools.copyOf(QStringLiteral("tiff-1x.png")));
  const QImage twice(mTools.copyOf(QStringLiteral("tiff-2x.png")));
  EXPECT_EQ(single.size(), QSize(600, 332));
  EXPECT_EQ(twice.size(), QSize(1200, 664));
  EXPECT_NEAR(twice.dotsPerMeterX() / 39.37, 144, 0.5);
  // The default gradient runs from white at the top to grey at the bottom, at both sizes.
  EXPECT_GT(single.pixelColor(300, 2).lightness(), single.pixelColor(300, 329).lightness() + 60);
  EXPECT_NEAR(twice.pixelColor(600, 4).lightness(), single.pixelColor(300, 2).lightness(), 3);

  EXPECT_TRUE(entries(staged()).isEmpty()); // the PNGs are gone once the TIFF exists
  EXPECT_TRUE(script().contains(
      "set background picture of theViewOptions to file \".background:background.tiff\""));
  const QStringList lines = stagingLines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("$ sips -s dpiWidth 72 -s dpiHeight 72 /"));
  EXPECT_TRUE(lines[1].startsWith("$ sips -s dpiWidth 144 -s dpiHeight 144 /"));
  EXPECT_TRUE(lines[2].startsWith("$ tiffutil -cathidpicheck /"));
}

TEST_F(BackgroundStagingTest, FractionalContentWidthIsTruncated) {
  DMGProject project = this->project();
  project.windowWidth = 600.9;
  ASSERT_EQ(build(project), std::nullopt);
  EXPECT_EQ(QImage(mTools.copyOf(QStringLiteral("tiff-1x.png"))).size(), QSize(600, 332));
  EXPECT_EQ(QImage(mTools.copyOf(QStringLiteral("tiff-2x.png"))).size(), QSize(1200, 664));
}

TEST_F(BackgroundStagingTest, FailedTiffFallsBackToTheDoubleSizePng) {
  mTools.answer(QStringLiteral("tiffutil"), 1, {}, QStringLiteral("tiffutil: bad\n"));
  ASSERT_EQ(build(project()), std::nullopt);
  EXPECT_EQ(entries(staged()), QStringList({"background.png", "background@2x.png"}));
  EXPECT_EQ(QImage(staged("background.png")).size(), QSize(1200, 664));
  EXPECT_TRUE(script().contains(
      "set background picture of theViewOptions to file \".background:background.png\""));
  const QStringList lines = stagingLines();
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[3], QStringLiteral("tiffutil: bad"));
  EXPECT_EQ(lines[4], QStringLiteral("⚠️ tiffutil failed — falling back to @2x PNG."));
  EXPECT_EQ(lines[5],
            QStringLiteral("$ sips -s dpiWidth 144 -s dpiHeight 144 ") + lines[0].section(u' ', 8));
  EXPECT_TRUE(lines[0].endsWith("/.background/background.png"));
}

TEST_F(BackgroundStagingTest, OverlaysAreWrittenAsPngsAndUnloadableOnesSkipped) {
  const QString arrowId = BuiltInArrowLibrary::all().value(1).id;
  const std::optional<QString> arrow = BuiltInArrowLibrary::filePath(arrowId);
  ASSERT_TRUE(arrow.has_value());
  DMGOverlayImage builtIn = overlay(*arrow);
  builtIn.builtInArrowID = arrowId;
  const QString own = makeSource(QStringLiteral("own.png"));
  QImage picture(40, 30, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(own));

  DMGProject project = this->project();
  project.overlayImages = {builtIn, overlay(QStringLiteral("/nowhere/gone.png")), overlay(own)};
  ASSERT_EQ(build(project), std::nullopt);

  EXPECT_EQ(entries(staged()), QStringList({"overlay-0.png", "overlay-2.png"}));
  EXPECT_EQ(QImage(staged("overlay-0.png")).size(), QSize(440, 172));
  EXPECT_EQ(QImage(staged("overlay-2.png")).pixelColor(5, 5), QColor(Qt::red));
  const QStringList lines = stagingLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.mid(0, 2), QStringList({"⚠️ Could not load overlay image — skipping.",
                                          "Baking 2 overlay(s) into background…"}));
  // The red overlay is baked into the background where its box is.
  const QImage single(mTools.copyOf(QStringLiteral("tiff-1x.png")));
  EXPECT_EQ(single.pixelColor(200, 140), QColor(Qt::red));
}

TEST_F(BackgroundStagingTest, MissingBackgroundPictureGivesNoBackgroundAtAll) {
  DMGProject project = this->project();
  project.backgroundKind = BackgroundKind::image;
  project.backgroundImagePath = QStringLiteral("/nowhere/picture.png");
  project.overlayImages = {overlay(makeSource(QStringLiteral("own.png")))};
  ASSERT_EQ(build(project), std::nullopt);
  EXPECT_FALSE(QFile::exists(staged()));
  EXPECT_TRUE(stagingLines().isEmpty());
  EXPECT_FALSE(script().contains("background picture"));
  EXPECT_TRUE(mTools.callsOf(QStringLiteral("sips")).isEmpty());
}

TEST_F(BackgroundStagingTest, TextIsBakedInTheFaceItsFontNameStandsFor) {
  const auto background = [&](const QString &fontName) {
    DMGProject project = this->project();
    project.backgroundKind = BackgroundKind::color;
    project.backgroundColor = {1, 1, 1, 1};
    DMGTextOverlay text;
    text.text = QStringLiteral("l l l l l");
    text.fontName = fontName;
    text.fontSize = 48;
    text.color = {0, 0, 0, 1};
    text.setBounds({100, 100, 400, 120});
    project.textOverlays = {text};
    EXPECT_EQ(build(project), std::nullopt);
    return std::pair{QImage(mTools.copyOf(QStringLiteral("tiff-1x.png"))),
                     QImage(mTools.copyOf(QStringLiteral("tiff-2x.png")))};
  };
  const auto [regular, regular2x] = background(QStringLiteral("DejaVuSans"));
  ASSERT_EQ(regular.size(), QSize(600, 332));
  ASSERT_EQ(regular2x.size(), QSize(1200, 664));
  const double ink = TextInk::amount(regular);
  ASSERT_GT(ink, 300);
  EXPECT_NEAR(TextInk::slant(regular), 0, 0.03);

  const auto [bold, bold2x] = background(QStringLiteral("DejaVuSans-Bold"));
  EXPECT_GT(TextInk::amount(bold), 1.3 * ink);
  EXPECT_GT(TextInk::amount(bold2x), 1.3 * TextInk::amount(regular2x));
  EXPECT_NEAR(TextInk::slant(bold), 0, 0.03);

  const auto [oblique, oblique2x] = background(QStringLiteral("DejaVuSans-Oblique"));
  EXPECT_NEAR(TextInk::amount(oblique), ink, 0.2 * ink);
  EXPECT_GT(TextInk::slant(oblique), 0.12);
  EXPECT_GT(TextInk::slant(oblique2x), 0.12);

  // A bare family name, as older files hold, still draws its regular face.
  EXPECT_EQ(background(QStringLiteral("DejaVu Sans")).first, regular);
}
