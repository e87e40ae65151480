#include "pixels.h"
#include "render/overlayimagecache.h"
#include "render/picturefile.h"
#include "render/textoverlaydrawing.h"
#include "renderfixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace RenderFixtures;

namespace {

const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0);

// A 1200 × 800 picture: red rows 0–67, blue rows 68–99, the rest green.
QString writeBandedPicture(const QTemporaryDir &dir) {
  QImage picture(1200, 800, QImage::Format_RGB32);
  picture.fill(green);
  QPainter painter(&picture);
  painter.fillRect(0, 0, 1200, 68, red);
  painter.fillRect(0, 68, 1200, 32, blue);
  painter.end();
  const QString path = dir.filePath("banded.png");
  EXPECT_TRUE(picture.save(path));
  return path;
}

} // namespace

TEST(BackgroundRenderer, GradientRunsInTheDirectionOfItsAngle) {
  const struct {
    double angle;
    QPoint startPixel, endPixel; // where gradientStart and gradientEnd show
  } cases[] = {
      {0, {0, 166}, {599, 166}},
      {90, {300, 331}, {300, 0}},
      {180, {599, 166}, {0, 166}},
      {270, {300, 0}, {300, 331}},
  };
  for (const auto &c : cases) {
    DMGProject p = project();
    p.backgroundKind = BackgroundKind::gradient;
    p.gradientStart = {1, 0, 0, 1};
    p.gradientEnd = {0, 0, 1, 1};
    p.gradientAngle = c.angle;
    const QImage image = render(p);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(Pixels::near(image.pixelColor(c.startPixel), red, 0.03)) << c.angle;
    EXPECT_TRUE(Pixels::near(image.pixelColor(c.endPixel), blue, 0.03)) << c.angle;
    EXPECT_TRUE(Pixels::near(image.pixelColor(300, 166), QColor(128, 0, 128), 0.03)) << c.angle;
  }
}

TEST(BackgroundRenderer, GradientUnitPointsFollowTheSameAngles) {
  const struct {
    double angle;
    QPointF start, end;
  } cases[] = {
      {0, {0, 0.5}, {1, 0.5}},
      {90, {0.5, 1}, {0.5, 0}},
      {180, {1, 0.5}, {0, 0.5}},
      {270, {0.5, 0}, {0.5, 1}},
  };
  for (const auto &c : cases) {
    const auto [start, end] = BackgroundRenderer::gradientUnitPoints(c.angle);
    EXPECT_NEAR(start.x(), c.start.x(), 1e-9) << c.angle;
    EXPECT_NEAR(start.y(), c.start.y(), 1e-9) << c.angle;
    EXPECT_NEAR(end.x(), c.end.x(), 1e-9) << c.angle;
    EXPECT_NEAR(end.y(), c.end.y(), 1e-9) << c.angle;
  }
}

TEST(BackgroundRenderer, PictureBackgroundWithoutAPictureShowsTheColour) {
  QTemporaryDir dir;
  QFile notAPicture(dir.filePath("notes.png"));
  ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
  notAPicture.write("not a picture");
  notAPicture.close();

  const QImage plain = render(project({0.2, 0.4, 0.6, 1}));
  for (const QString &path : {QString(), notAPicture.fileName(), dir.filePath("missing.png"),
                              dir.path(), QStringLiteral("/dev/zero")}) {
    DMGProject p = project({0.2, 0.4, 0.6, 1});
    p.backgroundKind = BackgroundKind::image;
    p.backgroundImagePath = path;
    EXPECT_EQ(render(p), plain) << path.toStdString();
  }
}

TEST(BackgroundRenderer, PlacesThePictureByFitMode) {
  const QSize picture(1200, 800);
  const QRectF rect(0, 0, 600, 332);
  const struct {
    BackgroundImageFit fit;
    double scale, offsetX, offsetY;
    QRectF expected; // painter coordinates, y downwards
  } cases[] = {
      {BackgroundImageFit::fill, 1, 0, 0, {0, -34, 600, 400}},
      {BackgroundImageFit::fit, 1, 0, 0, {51, 0, 498, 332}},
      {BackgroundImageFit::stretch, 1, 0, 0, {0, 0, 600, 332}},
      {BackgroundImageFit::fill, 2, 0, 0, {-300, -234, 1200, 800}},
      {BackgroundImageFit::fill, 1, 10, 20, {10, -54, 600, 400}}, // +Y moves up
      {BackgroundImageFit::stretch, 1, -5, 20, {-5, -20, 600, 332}},
      {BackgroundImageFit::fill, 0, 0, 0, {285, 156, 30, 20}}, // scales below 0.05 count as it
      {BackgroundImageFit::fill, -3, 0, 0, {285, 156, 30, 20}},
      {BackgroundImageFit::fill, std::nan(""), 0, 0, {285, 156, 30, 20}},
  };
  for (const auto &c : cases) {
    DMGProject p = project();
    p.backgroundImageFit = c.fit;
    p.backgroundImageScale = c.scale;
    p.backgroundImageOffsetX = c.offsetX;
    p.backgroundImageOffsetY = c.offsetY;
    const QRectF r = BackgroundRenderer::imageDrawRect(picture, rect, p);
    EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << int(c.fit) << " " << c.scale;
    EXPECT_NEAR(r.y(), c.expected.y(), 1e-9) << int(c.fit) << " " << c.scale;
    EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << int(c.fit) << " " << c.scale;
    EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << int(c.fit) << " " << c.scale;
  }
}

TEST(BackgroundRenderer, DrawsThePictureWhereItIsPlaced) {
  QTemporaryDir dir;
  DMGProject p = project({1, 1, 0, 1}); // yellow shows in letterbox strips
  p.backgroundKind = BackgroundKind::image;
  p.backgroundImagePath = writeBandedPicture(dir);

  // Fill: 34 points cut at the top, so the blue band (rows 68–99 → 34–50 points) starts at 0.
  p.backgroundImageFit = BackgroundImageFit::fill;
  QImage image = render(p);
  EXPECT_TRUE(Pixels::near(image.pixelColor(300, 2), blue));
  EXPECT_TRUE(Pixels::near(image.pixelColor(300, 20), green));
  EXPECT_TRUE(Pixels::near(image.pixelColor(5, 330), green));

  // Fit: 498 × 332 centred, yellow strips 51 points wide at both sides.
  p.backgroundImageFit = BackgroundImageFit::fit;
  image = render(p);
  EXPECT_TRUE(Pixels::near(image.pixelColor(49, 166), QColor(255, 255, 0)));
  EXPECT_TRUE(Pixels::near(image.pixelColor(550, 166), QColor(255, 255, 0)));
  EXPECT_TRUE(Pixels::near(image.pixelColor(53, 166), green));
  EXPECT_TRUE(Pixels::near(image.pixelColor(300, 2), red));

  // Stretch: the 68 red rows become 28.2 points.
  p.backgroundImageFit = BackgroundImageFit::stretch;
  image = render(p);
  EXPECT_TRUE(Pixels::near(image.pixelColor(300, 27), red));
  EXPECT_TRUE(Pixels::near(image.pixelColor(300, 30), blue));

  // An offset of +20 moves the picture up by 20 points, and by 40 view points at zoom 2.
  p.backgroundImageFit = BackgroundImageFit::stretch;
  p.backgroundImageOffsetY = 20;
  image = render(p);
  EXPECT_TRUE(Pixels::near(image.pixelColor(300, 7), red));
  EXPECT_TRUE(Pixels::near(image.pixelColor(300, 10), blue));
  const QImage canvas =
      BackgroundRenderer::image(p, QSizeF(1200, 664)).convertToFormat(QImage::Format_ARGB32);
  EXPECT_TRUE(Pixels::near(canvas.pixelColor(600, 14), red));
  EXPECT_TRUE(Pixels::near(canvas.pixelColor(600, 20), blue));
}

TEST(BackgroundRenderer, TwiceTheSizeIsTheSamePictureAtTwiceTheResolution) {
  QTemporaryDir dir;
  DMGProject p = project();
  p.backgroundKind = BackgroundKind::image;
  p.backgroundImagePath = writeBandedPicture(dir);
  DMGTextOverlay text;
  text.text = "Drag and Drop to install";
  text.setBounds({120, 272, 360, 36});
  text.shadowEnabled = true;
  p.textOverlays << text;

  const auto png1 = BackgroundRenderer::pngData(p, 600, 332);
  const auto png2 = BackgroundRenderer::pngData(p, 1200, 664);
  ASSERT_TRUE(png1 && png2);
  EXPECT_EQ(PictureFile::pngPixelsPerMetre(*png1), QSize(2835, 2835)); // 72 dpi
  EXPECT_EQ(PictureFile::pngPixelsPerMetre(*png2), QSize(5669, 5669)); // 144 dpi
  const QImage one = QImage::fromData(*png1).convertToFormat(QImage::Format_ARGB32);
  const QImage two = QImage::fromData(*png2).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(two.size(), QSize(1200, 664));
  EXPECT_EQ(PictureFile::pointSize(two), QSizeF(600, 332));

  // Scaled down, the 2x picture matches the 1x picture, text included.
  const QImage halved = two.scaled(600, 332, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double total = 0;
  for (int y = 0; y < 332; ++y)
    for (int x = 0; x < 600; ++x) {
      const QRgb a = one.pixel(x, y), b = halved.pixel(x, y);
      total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b));
    }
  EXPECT_LT(total / (600 * 332 * 3), 2.0);
  const QRect ink1 = inkBounds(one, dark), ink2 = inkBounds(halved, dark);
  EXPECT_NEAR(ink1.left(), ink2.left(), 1);
  EXPECT_NEAR(ink1.right(), ink2.right(), 1);
  EXPECT_NEAR(ink1.top(), ink2.top(), 1);

  EXPECT_FALSE(BackgroundRenderer::pngData(p, 0, 332));
  EXPECT_FALSE(BackgroundRenderer::pngData(p, 600, -1));
}

TEST(BackgroundRenderer, SkipsOverlaysThatCannotBeLoaded) {
  QTemporaryDir dir;
  QImage square(10, 10, QImage::Format_ARGB32);
  square.fill(Qt::transparent);
  QPainter(&square).fillRect(0, 0, 10, 5, red); // top half red, bottom half transparent
  ASSERT_TRUE(square.save(dir.filePath("square.png")));

  DMGProject p = project({0, 1, 0, 1});
  DMGOverlayImage missing;
  missing.sourcePath = dir.filePath("gone.png");
  missing.setBounds({0, 0, 600, 332});
  DMGOverlayImage shown;
  shown.sourcePath = dir.filePath("square.png");
  shown.setBounds({100, 100, 100, 50}); // stretched: 2:1 box from a square picture
  DMGTextOverlay text;
  text.text = "WWWW";
  text.fontSize = 30;
  text.setBounds({300, 200, 200, 60});
  p.overlayImages = {missing, shown};
  p.textOverlays = {text};

  const QImage image = render(p);
  EXPECT_TRUE(Pixels::near(image.pixelColor(150, 110), red));
  EXPECT_TRUE(Pixels::near(image.pixelColor(195, 120), red));
  EXPECT_TRUE(Pixels::near(image.pixelColor(150, 140), green)); // transparency kept
  EXPECT_TRUE(Pixels::near(image.pixelColor(50, 50), green));
  const QRect ink = inkBounds(image, dark);
  EXPECT_TRUE(QRect(300, 200, 200, 60).contains(ink)) << ink.x() << "," << ink.y();
}

TEST(BackgroundRenderer, NoContentAreaMeansBackgroundOnly) {
  QTemporaryDir dir;
  QImage square(4, 4, QImage::Format_ARGB32);
  square.fill(red);
  ASSERT_TRUE(square.save(dir.filePath("red.png")));
  for (double windowHeight : {28.0, 10.0}) {
    DMGProject p = project({0, 0, 1, 1});
    p.windowHeight = windowHeight;
    DMGOverlayImage overlay;
    overlay.sourcePath = dir.filePath("red.png");
    overlay.setBounds({0, 0, 600, 332});
    p.overlayImages = {overlay};
    const auto png = BackgroundRenderer::pngData(p, 100, 50);
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png);
    EXPECT_TRUE(Pixels::near(image.pixelColor(50, 25), blue)) << windowHeight;
  }
}

TEST(BackgroundRenderer, SurvivesAbsurdValuesFromAProjectFile) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  QTemporaryDir dir;
  QImage square(8, 8, QImage::Format_ARGB32);
  square.fill(red);
  ASSERT_TRUE(square.save(dir.filePath("red.png")));

  const std::function<void(DMGProject &)> edits[] = {
      [&](DMGProject &p) { p.windowWidth = nan; },
      [&](DMGProject &p) { p.windowWidth = 1e300; },
      [&](DMGProject &p) { p.windowHeight = inf; },
      [&](DMGProject &p) { p.windowWidth = 1e-300; },
      [&](DMGProject &p) { p.backgroundImageScale = 1e300; },
      [&](DMGProject &p) { p.backgroundImageScale = inf; },
      [&](DMGProject &p) { p.backgroundImageOffsetX = nan; },
      [&](DMGProject &p) { p.backgroundImageOffsetY = -1e300; },
      [&](DMGProject &p) { p.gradientAngle = nan; },
      [&](DMGProject &p) {
        p.backgroundColor = {nan, inf, -5, 1e9};
      },
      [&](DMGProject &p) {
        p.overlayImages[0].setBounds({-1e300, 0, 1e300, 1e300});
      },
      [&](DMGProject &p) {
        p.overlayImages[0].setBounds({nan, nan, inf, 5});
      },
      [&](DMGProject &p) { p.textOverlays[0].fontSize = 1e300; },
      [&](DMGProject &p) { p.textOverlays[0].fontSize = nan; },
      [&](DMGProject &p) {
        p.textOverlays[0].setBounds({0, 0, 1e300, 1e300});
      },
      [&](DMGProject &p) {
        p.textOverlays[0].setBounds({nan, inf, nan, -inf});
      },
      [&](DMGProject &p) { p.textOverlays[0].shadowBlur = 1e300; },
      [&](DMGProject &p) { p.textOverlays[0].shadowOffset = inf; },
      [&](DMGProject &p) { p.textOverlays[0].shadowAngle = nan; },
  };
  for (size_t i = 0; i < std::size(edits); ++i) {
    DMGProject p = project();
    p.backgroundKind = i < 4 ? BackgroundKind::gradient : BackgroundKind::image;
    p.backgroundImagePath = dir.filePath("red.png");
    DMGOverlayImage overlay;
    overlay.sourcePath = dir.filePath("red.png");
    overlay.setBounds({10, 10, 50, 50});
    DMGTextOverlay text;
    text.setBounds({10, 100, 200, 40});
    text.shadowEnabled = true;
    p.overlayImages = {overlay};
    p.textOverlays = {text};
    edits[i](p);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(BackgroundRenderer::pngData(p, 600, 332)) << "case " << i;
    EXPECT_FALSE(BackgroundRenderer::image(p, QSizeF(300, 166)).isNull()) << "case " << i;
    EXPECT_LT(timer.elapsed(), 5000) << "case " << i;
  }
  // A giant pixel size is refused rather than allocated.
  EXPECT_FALSE(BackgroundRenderer::pngData(project(), 1'000'000'000, 1'000'000'000));
  EXPECT_FALSE(BackgroundRenderer::pngData(project(), 100'000, 10));
  EXPECT_FALSE(BackgroundRenderer::image(project(), QSizeF(1e300, nan)).isNull());
}

TEST(BackgroundRenderer, RendersOnSeveralThreadsAtOnce) {
  QTemporaryDir dir;
  DMGProject p = project();
  p.backgroundKind = BackgroundKind::image;
  p.backgroundImagePath = writeBandedPicture(dir);
  for (int i = 0; i < 4; ++i) {
    QImage square(12, 12, QImage::Format_ARGB32);
    square.fill(QColor::fromHsv(i * 90, 255, 255, 200));
    const QString path = dir.filePath(QStringLiteral("o%1.png").arg(i));
    ASSERT_TRUE(square.save(path));
    DMGOverlayImage overlay;
    overlay.sourcePath = path;
    overlay.setBounds({20.0 + i * 100, 200, 60, 60});
    p.overlayImages << overlay;
  }
  DMGTextOverlay text;
  text.setBounds({100, 40, 400, 40});
  text.shadowEnabled = true;
  p.textOverlays << text;
  const auto reference = BackgroundRenderer::pngData(p, 1200, 664);
  const QImage canvasReference = BackgroundRenderer::image(p, QSizeF(300, 166));
  ASSERT_TRUE(reference);

  std::atomic<int> mismatches = 0;
  std::vector<std::thread> builders;
  for (int t = 0; t < 3; ++t)
    builders.emplace_back([&] {
      for (int i = 0; i < 4; ++i)
        if (BackgroundRenderer::pngData(p, 1200, 664) != reference)
          ++mismatches;
    });
  for (int i = 0; i < 6; ++i) {
    for (const auto &overlay : p.overlayImages)
      OverlayImageCache::remove(overlay.sourcePath); // as removing an overlay does
    if (BackgroundRenderer::image(p, QSizeF(300, 166)) != canvasReference)
      ++mismatches;
  }
  for (auto &thread : builders)
    thread.join();
  EXPECT_EQ(mismatches, 0);
}

// The shadows are made on other threads ahead of the drawing; each still lands above the texts
// before it and below its own, as when every text and its shadow are drawn in turn.
TEST(BackgroundRenderer, ShadowsMadeAheadLookAsIfMadeInTurn) {
  QTemporaryDir dir;
  DMGProject p = project();
  p.backgroundKind = BackgroundKind::image;
  p.backgroundImagePath = writeBandedPicture(dir);
  for (int i = 0; i < 3; ++i) {
    DMGTextOverlay text;
    text.text = QStringLiteral("Overlapping shadows %1").arg(i);
    text.fontSize = 24;
    text.color = {i == 1 ? 0.0 : 1.0, 1, 1, 1};
    text.shadowEnabled = true;
    text.shadowBlur = 6 + 4 * i;
    text.shadowOpacity = 0.9;
    text.setBounds({60.0 + 12 * i, 80.0 + 9 * i, 420, 60});
    p.textOverlays << text;
  }
  p.textOverlays[1].shadowEnabled = false;
  const QSizeF size = p.contentSize();
  const QRectF rect(QPointF(), size);
  QImage inTurn(size.toSize(), QImage::Format_ARGB32_Premultiplied);
  inTurn.fill(Qt::transparent);
  PictureFile::setDpi(inTurn, 72, 72);
  {
    QPainter painter(&inTurn);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    BackgroundRenderer::draw(painter, p, rect, false);
    for (const DMGTextOverlay &text : p.textOverlays)
      TextOverlayDrawing::draw(painter, text, text.bounds(), 1, rect);
  }
  const QImage ahead = BackgroundRenderer::image(p, size).convertToFormat(inTurn.format());
  ASSERT_EQ(ahead.size(), inTurn.size());
  int differing = 0;
  for (int y = 0; y < ahead.height(); ++y)
    for (int x = 0; x < ahead.width(); ++x)
      differing += ahead.pixel(x, y) != inTurn.pixel(x, y);
  EXPECT_EQ(differing, 0);
}
