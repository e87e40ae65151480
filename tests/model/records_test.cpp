#include "model/dmgproject.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Records, plainDefaults) {
  const DMGProject project;
  EXPECT_EQ(project.volumeName, "My App");
  EXPECT_EQ(project.windowHeight, 400);
  EXPECT_EQ(project.gradientAngle, 270);
  EXPECT_EQ(project.backgroundColor, CodableColor::defaultBackground());
  EXPECT_EQ(project.gradientStart, (CodableColor{1, 1, 1, 1}));
  EXPECT_EQ(project.gradientEnd, (CodableColor{0.55, 0.55, 0.58, 1}));
  EXPECT_EQ(project.manualSizeMB, 100);
  EXPECT_TRUE(project.imageSizeAutomatic);
  EXPECT_FALSE(project.iconUsesTopLeftCoords);

  const DMGTextOverlay text;
  EXPECT_EQ(text.identifier, "textObject");
  EXPECT_EQ(text.text, "Drag & Drop");
  EXPECT_EQ(text.fontName, "HelveticaNeue");
  EXPECT_EQ(text.shadowAngle, 315);
  EXPECT_EQ(text.shadowOpacity, 0.25);
  EXPECT_EQ(text.horizontalAlignment, TextHorizontalAlignment::center);
  EXPECT_NE(DMGItem().id, DMGItem().id);
}

TEST(Records, contentSizeIsNotClamped) {
  DMGProject project;
  EXPECT_EQ(project.contentSize(), QSizeF(600, 372));
  project.windowHeight = 20;
  EXPECT_EQ(project.contentSize().height(), -8);
}

TEST(Records, itemLinks) {
  const DMGItem link = DMGItem::applicationsLink({450, 170});
  EXPECT_TRUE(link.isSymlink());
  EXPECT_EQ(link.displayName, "Applications");
  EXPECT_EQ(link.symlinkTarget, "/Applications");
  EXPECT_TRUE(link.sourcePath.isEmpty());
  EXPECT_EQ(link.position(), QPointF(450, 170));
  const DMGItem file{.sourcePath = "/a/App.app", .displayName = "App.app"};
  EXPECT_FALSE(file.isSymlink());
}

TEST(Records, boundsSetterTakesMagnitudes) {
  DMGOverlayImage image;
  image.setBounds(QRectF(10, 10, -50, 20));
  EXPECT_EQ(image.bounds(), QRectF(10, 10, 50, 20));
  EXPECT_EQ(image.center(), QPointF(35, 20));
  DMGTextOverlay text;
  text.setBounds(QRectF(-5, 7, 30, -40));
  EXPECT_EQ(text.bounds(), QRectF(-5, 7, 30, 40));
}

TEST(Records, canResetToOriginalSize) {
  struct Case {
    double width, originalWidth;
    bool expected;
  } cases[] = {{100, 100.5, false}, {100, 100.6, true}, {100, 0, false}, {100, 99.4, true}};
  for (const Case &c : cases) {
    DMGOverlayImage image{
        .width = c.width, .height = 40, .originalWidth = c.originalWidth, .originalHeight = 40};
    EXPECT_EQ(image.canResetToOriginalSize(), c.expected) << c.originalWidth;
  }
  const DMGOverlayImage unrecorded{.width = 70, .height = 30};
  EXPECT_EQ(unrecorded.effectiveOriginalWidth(), 70);
  EXPECT_EQ(unrecorded.effectiveOriginalHeight(), 30);
}

TEST(Records, legacyMigration) {
  DMGProject project;
  project.iconUsesTopLeftCoords = true;
  project.items = {DMGItem{.displayName = "A", .x = 100, .y = 50},
                   DMGItem{.displayName = "B", .x = 100, .y = 50, .hidden = true}};
  project.migrateLegacyIconCoordinatesIfNeeded();
  EXPECT_EQ(project.items[0].position(), QPointF(168, 90));
  EXPECT_EQ(project.items[1].position(), QPointF(100, 50));
  EXPECT_FALSE(project.iconUsesTopLeftCoords);
  project.migrateLegacyIconCoordinatesIfNeeded();
  EXPECT_EQ(project.items[0].position(), QPointF(168, 90));

  DMGProject small;
  small.iconSize = 32;
  small.iconUsesTopLeftCoords = true;
  small.items = {DMGItem{.x = 0, .y = 0}};
  small.migrateLegacyIconCoordinatesIfNeeded();
  EXPECT_EQ(small.items[0].position(), QPointF(32, 16));

  DMGProject empty;
  empty.iconUsesTopLeftCoords = true;
  empty.migrateLegacyIconCoordinatesIfNeeded();
  EXPECT_FALSE(empty.iconUsesTopLeftCoords);
}

TEST(Records, equality) {
  DMGProject a;
  a.items = {DMGItem::applicationsLink({1, 2})};
  a.overlayImages = {DMGOverlayImage{.sourcePath = "/p.png", .builtInArrowID = "arrow"}};
  a.textOverlays = {DMGTextOverlay{}};
  DMGProject b = a;
  EXPECT_EQ(a, b);
  // Canonically equivalent spellings are the same text.
  a.volumeName = QString::fromUtf8("Caf\xC3\xA9");
  b.volumeName = QString::fromUtf8("Cafe\xCC\x81");
  EXPECT_EQ(a, b);
  b.overlayImages[0].builtInArrowID.reset();
  EXPECT_NE(a, b);
  b = a;
  b.textOverlays[0].shadowColor.a = 0.5;
  EXPECT_NE(a, b);
  b = a;
  b.items[0].hidden = true;
  EXPECT_NE(a, b);
  b = a;
  b.gradientAngle = NAN;
  a.gradientAngle = NAN;
  EXPECT_NE(a, b);
}

TEST(Records, colourComponentsAreKept) {
  const CodableColor bright{1.5, -0.25, 0.5, 1};
  const QColor color = bright.color();
  EXPECT_FLOAT_EQ(color.redF(), 1.5f);
  EXPECT_FLOAT_EQ(color.greenF(), -0.25f);
  const CodableColor back = CodableColor::fromColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f));
  EXPECT_FLOAT_EQ(back.r, 0.25f);
  EXPECT_FLOAT_EQ(back.b, 0.75f);
  EXPECT_FLOAT_EQ(back.a, 0.5f);
}
