#include "canvas/canvasgeometry.h"
#include "canvas/graphpaper.h"

#include <gtest/gtest.h>

using namespace CanvasGeometry;

TEST(CanvasGeometry, FitScale) {
  struct Case {
    QSizeF area;
    QSizeF content;
    qreal expected;
  };
  const Case cases[] = {
      // The margins leave 78 × 78, which is raised to 100 × 100.
      {{150, 150}, {600, 372}, 100.0 / 600},
      {{172, 172}, {200, 100}, 0.5},
      // Capped at 8 rather than 9.76.
      {{3000, 2000}, {300, 172}, 8},
      {{1000, 700}, {600, 372}, 928.0 / 600},
      {{1000, 700}, {600, 800}, 628.0 / 800},
      // A content side of no size leaves the other to decide.
      {{1000, 700}, {600, 0}, 928.0 / 600},
      {{1000, 700}, {0, -5}, 8},
  };
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(fitScale(c.area, c.content), c.expected)
        << c.area.width() << "×" << c.area.height();
  EXPECT_DOUBLE_EQ(scale({1000, 700}, {600, 372}, 1.25), 1.25);
  EXPECT_DOUBLE_EQ(scale({1000, 700}, {600, 372}, std::nullopt), 928.0 / 600);
}

TEST(CanvasGeometry, ZoomPresetsAndLabels) {
  EXPECT_EQ(zoomPresets(), (QList<qreal>{0.5, 0.75, 1.0, 1.25, 1.5, 2.0}));
  EXPECT_EQ(zoomLabel(std::nullopt), "Fit");
  EXPECT_EQ(zoomLabel(0.75), "75%");
  EXPECT_EQ(zoomLabel(1.25), "125%");
  EXPECT_EQ(zoomLabel(2.0), "200%");
  EXPECT_EQ(zoomLabel(0.3333), "33%"); // truncated
}

TEST(CanvasGeometry, DraggedOffsetsFollowThePointer) {
  // 50 right and 20 down at scale 2: the picture moves 25 right and 10 down, and a positive y
  // offset moves it up.
  EXPECT_EQ(draggedOffsets({3, 4}, {50, 20}, 2), QPointF(28, -6));
  EXPECT_EQ(draggedOffsets({0, 0}, {-10, -10}, 0.5), QPointF(-20, 20));
}

TEST(GraphPaper, LinesReachTheFarEdge) {
  EXPECT_EQ(GraphPaper::lineOffsets(100.0, 100), (QList<qreal>{0, 100}));
  EXPECT_EQ(GraphPaper::lineOffsets(100.0, 20), (QList<qreal>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(GraphPaper::lineOffsets(99.9, 20), (QList<qreal>{0, 20, 40, 60, 80}));
  EXPECT_EQ(GraphPaper::lineOffsets(0, 20), (QList<qreal>{0}));
  EXPECT_TRUE(GraphPaper::lineOffsets(-1, 20).isEmpty());
}

TEST(CanvasGeometry, HolderSizeLeavesRoomForTheScrollBarsShown) {
  struct Case {
    QSizeF room;
    bool bars;
    QSizeF expected;
  };
  // An 800 × 600 area, scroll bars 15 wide.
  const Case cases[] = {
      {{500, 400}, true, {800, 600}},   // fits: the whole area
      {{1000, 500}, true, {1000, 585}}, // wider only: no height beyond the visible part
      {{700, 900}, true, {785, 900}},   // taller only
      {{1000, 900}, true, {1000, 900}},
      // The horizontal bar makes it too tall, so the vertical one comes too.
      {{1000, 590}, true, {1000, 590}},
      // The vertical bar makes it too wide.
      {{790, 700}, true, {790, 700}},
      // Without scroll bars the area is what is visible.
      {{1000, 500}, false, {1000, 600}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(holderSize({800, 600}, c.room, c.bars, 15), c.expected)
        << c.room.width() << "×" << c.room.height();
}
