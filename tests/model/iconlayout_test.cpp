#include "model/dmgproject.h"
#include "model/iconlayout.h"

#include <gtest/gtest.h>

TEST(IconLayout, SlotSize) {
  EXPECT_EQ(IconLayout::slotSize(80, 12, true), QSizeF(136, 102));
  EXPECT_EQ(IconLayout::slotSize(80, 12, false), QSizeF(136, 80));
  EXPECT_EQ(IconLayout::slotSize(32, 12, true).width(), 64);
  EXPECT_EQ(IconLayout::labelZoneWidth(37.6), 64);
  EXPECT_DOUBLE_EQ(IconLayout::labelZoneWidth(40), 68);

  DMGProject project;
  project.iconSize = 100;
  project.textSize = 16;
  EXPECT_EQ(IconLayout::slotSize(project), QSizeF(170, 126));
}

TEST(IconLayout, GraphicCenter) {
  DMGProject project;
  const DMGItem item{.displayName = "A", .x = 169, .y = 166};
  EXPECT_EQ(IconLayout::graphicCenter(item, project), QPointF(169, 159));
  project.labelOnBottom = false;
  EXPECT_EQ(IconLayout::graphicCenter(item, project), QPointF(169, 166));
}

TEST(IconLayout, LegacyMigrationUsesTheLabelZone) {
  DMGProject project;
  project.iconSize = 32;
  project.iconUsesTopLeftCoords = true;
  project.items = {DMGItem{.displayName = "A", .x = 10, .y = 20}};
  project.migrateLegacyIconCoordinatesIfNeeded();
  EXPECT_EQ(project.items[0].position(), QPointF(42, 36));
}
