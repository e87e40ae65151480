#include "pixels.h"
#include "renderfixtures.h"
#include "support/textink.h"

#include <cmath>

using namespace RenderFixtures;

namespace {

DMGProject withText(const QString &text, const QRectF &box,
                    TextVerticalAlignment vertical = TextVerticalAlignment::middle) {
  DMGProject p = project();
  DMGTextOverlay overlay;
  overlay.text = text;
  overlay.fontSize = 20;
  overlay.verticalAlignment = vertical;
  overlay.setBounds(box);
  p.textOverlays = {overlay};
  return p;
}

// Large upright stems: they show both the weight and the slant of a face.
QImage drawnIn(const QString &fontName, int scale = 1) {
  DMGProject p = withText("l l l l l", {50, 40, 500, 200});
  p.textOverlays[0].fontName = fontName;
  p.textOverlays[0].fontSize = 60;
  return render(p, scale);
}

} // namespace

TEST(TextOverlays, TheStoredFaceIsTheFaceDrawn) {
  const QImage regular = drawnIn("DejaVuSans");
  const double regularInk = TextInk::amount(regular);
  ASSERT_GT(regularInk, 1000);
  EXPECT_NEAR(TextInk::slant(regular), 0, 0.03);

  const struct {
    const char *fontName;
    bool sameAsRegular;
    bool bold;
    bool slanted;
  } cases[] = {
      {"DejaVu Sans", true, false, false},   // a bare family name from an older file
      {"HelveticaNeue", true, false, false}, // not installed: the face the system matches
      {"Sans Serif", true, false, false},         {"DejaVuSans-Bold", false, true, false},
      {"DejaVuSans-Oblique", false, false, true}, {"DejaVuSans-BoldOblique", false, true, true},
      {"DejaVuSerif-Italic", false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fontName);
    const QImage image = drawnIn(c.fontName);
    if (c.sameAsRegular) {
      EXPECT_EQ(image, regular);
      continue;
    }
    EXPECT_NE(image, regular);
    const double ratio = TextInk::amount(image) / regularInk;
    if (c.bold)
      EXPECT_GT(ratio, 1.3);
    else
      EXPECT_NEAR(ratio, 1, 0.25);
    if (c.slanted)
      EXPECT_GT(TextInk::slant(image), 0.12);
    else
      EXPECT_NEAR(TextInk::slant(image), 0, 0.03);
  }
  // At twice the size the same face is drawn.
  const double boldRatio =
      TextInk::amount(drawnIn("DejaVuSans-Bold", 2)) / TextInk::amount(drawnIn("DejaVuSans", 2));
  EXPECT_GT(boldRatio, 1.3);
  EXPECT_GT(TextInk::slant(drawnIn("DejaVuSans-Oblique", 2)), 0.12);
}

TEST(TextOverlays, VerticalAlignmentPlacesTheLineInTheBox) {
  const QRectF box(100, 50, 400, 200);
  const QRect top = inkBounds(render(withText("Hxg", box, TextVerticalAlignment::top)), dark);
  const QRect middle = inkBounds(render(withText("Hxg", box, TextVerticalAlignment::middle)), dark);
  const QRect bottom = inkBounds(render(withText("Hxg", box, TextVerticalAlignment::bottom)), dark);
  ASSERT_FALSE(top.isEmpty());
  EXPECT_GE(top.top(), 50);
  EXPECT_LT(top.top(), 50 + 10);
  EXPECT_LE(bottom.bottom(), 250);
  EXPECT_GT(bottom.bottom(), 250 - 10);
  EXPECT_NEAR((middle.top() + middle.bottom()) / 2.0, 150, 5);
  // Every alignment keeps the line's own horizontal place.
  EXPECT_EQ(top.left(), middle.left());
  EXPECT_EQ(top.left(), bottom.left());
  EXPECT_NEAR((top.left() + top.right()) / 2.0, 300, 3); // centred by default
}

TEST(TextOverlays, LongTextWrapsInsideTheBoxAndRunsBelowIt) {
  const QString text = "Drag the application onto the folder beside it to install it, "
                       "then eject the disk image and enjoy";
  const QRectF box(100, 40, 200, 30);
  for (auto vertical :
       {TextVerticalAlignment::top, TextVerticalAlignment::middle, TextVerticalAlignment::bottom}) {
    const QRect ink = inkBounds(render(withText(text, box, vertical)), dark);
    EXPECT_GE(ink.left(), 100);
    EXPECT_LE(ink.right(), 300);
    EXPECT_GE(ink.top(), 40);
    EXPECT_LT(ink.top(), 50);     // starts at the top edge
    EXPECT_GT(ink.bottom(), 110); // and runs well below the box
  }
}

TEST(TextOverlays, AWordLongerThanTheBoxBreaksInsideIt) {
  const QRect ink = inkBounds(
      render(withText("Supercalifragilisticexpialidocious_installer", {100, 40, 120, 30})), dark);
  EXPECT_GE(ink.left(), 100);
  EXPECT_LE(ink.right(), 220);
  EXPECT_GT(ink.height(), 40); // more than one line
}

TEST(TextOverlays, HorizontalAlignmentWithinTheBox) {
  const QRectF box(100, 40, 400, 40);
  const struct {
    TextHorizontalAlignment alignment;
    double left, right; // expected ink edges, loosely
  } cases[] = {
      {TextHorizontalAlignment::left, 100, -1},
      {TextHorizontalAlignment::right, -1, 500},
  };
  for (const auto &c : cases) {
    DMGProject p = withText("Install", box);
    p.textOverlays[0].horizontalAlignment = c.alignment;
    const QRect ink = inkBounds(render(p), dark);
    if (c.left >= 0) {
      EXPECT_NEAR(ink.left(), c.left, 4);
    }
    if (c.right >= 0) {
      EXPECT_NEAR(ink.right(), c.right, 4);
    }
  }
}

TEST(TextOverlays, FontSizeHasAFloorOfSixPoints) {
  DMGProject tiny = withText("HHHH", {100, 40, 300, 40}, TextVerticalAlignment::top);
  tiny.textOverlays[0].fontSize = 4;
  DMGProject six = tiny;
  six.textOverlays[0].fontSize = 6;
  EXPECT_EQ(render(tiny, 4), render(six, 4));

  // On a canvas at zoom 0.5 a 10-point text is drawn at 6 points, as a 12-point one is.
  DMGProject ten = tiny;
  ten.textOverlays[0].fontSize = 10;
  DMGProject twelve = tiny;
  twelve.textOverlays[0].fontSize = 12;
  DMGProject fourteen = tiny;
  fourteen.textOverlays[0].fontSize = 14;
  const QSizeF half(300, 166);
  EXPECT_EQ(BackgroundRenderer::image(ten, half), BackgroundRenderer::image(twelve, half));
  EXPECT_NE(BackgroundRenderer::image(ten, half), BackgroundRenderer::image(fourteen, half));
}

TEST(TextOverlays, ShadowAt315DegreesFallsDownAndToTheRight) {
  DMGProject p = withText("HHH", {100, 40, 300, 60}, TextVerticalAlignment::top);
  DMGTextOverlay &text = p.textOverlays[0];
  text.fontSize = 40;
  text.horizontalAlignment = TextHorizontalAlignment::left;
  text.shadowEnabled = true;
  text.shadowColor = {1, 0, 0, 1};
  text.shadowOpacity = 1;
  text.shadowBlur = 0;
  text.shadowOffset = 3;

  const int scale = 4;
  const QImage image = render(p, scale);
  const QRect glyphs = inkBounds(image, dark);
  const QRect shadow = inkBounds(image, reddish);
  ASSERT_FALSE(shadow.isEmpty());
  // 3 points at 315°: 2.12 right and 2.12 down.
  const double expected = 3 * std::cos(M_PI / 4) * scale;
  EXPECT_NEAR(shadow.right() - glyphs.right(), expected, 1.5);
  EXPECT_NEAR(shadow.bottom() - glyphs.bottom(), expected, 1.5);
  EXPECT_GE(shadow.left(), glyphs.left());
  EXPECT_GE(shadow.top(), glyphs.top());

  // At 90° the shadow goes up instead.
  text.shadowAngle = 90;
  const QImage up = render(p, scale);
  const QRect upShadow = inkBounds(up, reddish);
  EXPECT_NEAR(glyphs.top() - upShadow.top(), 3 * scale, 1.5);

  // A blurred shadow spreads beyond the sharp one; opacity 0 leaves no shadow.
  text.shadowAngle = 315;
  text.shadowBlur = 4;
  const QRect blurred = inkBounds(render(p, scale), [](QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 250 && qGreen(c) == qBlue(c) && qGreen(c) > 100;
  });
  EXPECT_GT(blurred.right(), shadow.right());
  text.shadowOpacity = 0;
  DMGProject plain = p;
  plain.textOverlays[0].shadowEnabled = false;
  EXPECT_EQ(render(p, scale), render(plain, scale));
}
