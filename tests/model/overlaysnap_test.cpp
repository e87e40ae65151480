#include "model/dmgitem.h"
#include "model/overlaysnap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QSizeF content(600, 332);

QList<DMGItem> itemsAt(std::initializer_list<QPointF> points) {
  QList<DMGItem> items;
  for (const QPointF &point : points)
    items.append(DMGItem{.displayName = "item", .x = point.x(), .y = point.y()});
  return items;
}

OverlaySnapGuide row(double y) {
  return {false, y};
}
OverlaySnapGuide column(double x) {
  return {true, x};
}

} // namespace

TEST(OverlaySnap, SnapValue) {
  struct Case {
    double value;
    QList<double> candidates;
    double snapped;
    std::optional<double> guide;
  };
  const Case cases[] = {
      {10, {3, 17}, 17, 17}, // both 7 away: the bound counts, the later wins
      {10, {}, 10, std::nullopt}, {10, {2, 20}, 10, std::nullopt},
      {10, {12, 9}, 9, 9},        {10, {kNaN, 12}, 12, 12},
  };
  for (const Case &c : cases) {
    const auto result = OverlaySnap::snapValue(c.value, c.candidates, 7);
    EXPECT_EQ(result.snapped, c.snapped);
    EXPECT_EQ(result.guide, c.guide);
  }
  const auto notANumber = OverlaySnap::snapValue(kNaN, {kNaN, 1}, 7);
  EXPECT_TRUE(std::isnan(notANumber.snapped));
  EXPECT_FALSE(notANumber.guide);
  EXPECT_FALSE(OverlaySnap::snapValue(10, {10}, kNaN).guide);
}

TEST(OverlaySnap, SnapMoveCases) {
  // Items of the starter layout: centres at x 169 and 450, icon size 80 (label zone 136).
  const QList<DMGItem> items = itemsAt({{169, 166}, {450, 166}});
  struct Case {
    const char *what;
    QList<DMGItem> items;
    double iconSize;
    QRectF rect;
    QRectF expected;
    QList<OverlaySnapGuide> guides;
  };
  const Case cases[] = {
      {"centre 5 from an item's x",
       items,
       80,
       {124, 30, 100, 20},
       {119, 30, 100, 20},
       {column(169)}},
      {"right edge 6 from a zone's left edge",
       items,
       80,
       {47, 30, 60, 20},
       {41, 30, 60, 20},
       {column(101)}},
      {"left edge 3 from a zone's right edge",
       items,
       80,
       {521, 30, 50, 20},
       {518, 30, 50, 20},
       {column(518)}},
      {"icon size 32 gives a 64-point zone",
       items,
       32,
       {79, 30, 60, 20},
       {77, 30, 60, 20},
       {column(137)}},
      {"centre y between an item and the middle: the middle wins",
       itemsAt({{40, 160}}),
       80,
       {400, 153, 100, 20},
       {400, 156, 100, 20},
       {row(166)}},
      {"centre x between an item and the window centre: the centre wins",
       itemsAt({{290, 20}}),
       80,
       {245, 100, 100, 10},
       {250, 100, 100, 10},
       {column(300)}},
      {"no items: the window's centre lines",
       {},
       80,
       {253, 150, 100, 40},
       {250, 146, 100, 40},
       {row(166), column(300)}},
      {"nothing near", items, 80, {20, 30, 20, 20}, {20, 30, 20, 20}, {}},
      {"snapped past the left edge: clamped, guide kept",
       itemsAt({{30, 20}}),
       80,
       {-17, 100, 100, 10},
       {0, 100, 100, 10},
       {column(30)}},
      {"wider than the content: flush right", {}, 80, {0, 10, 700, 20}, {-100, 10, 700, 20}, {}},
      {"taller than the content", {}, 80, {10, 0, 20, 400}, {10, -68, 20, 400}, {}},
      {"below the bottom", {}, 80, {10, 330, 20, 20}, {10, 312, 20, 20}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = OverlaySnap::snapMove(c.rect, content, c.items, c.iconSize);
    EXPECT_EQ(result.bounds, c.expected);
    EXPECT_EQ(result.guides, c.guides);
  }
}

TEST(OverlaySnap, SnapMoveThresholdBoundAndNaN) {
  const QList<DMGItem> items = itemsAt({{169, 20}});
  // 7 away snaps, 7.5 does not.
  EXPECT_EQ(OverlaySnap::snapMove({112, 100, 100, 10}, content, items, 80).bounds.x(), 119);
  EXPECT_EQ(OverlaySnap::snapMove({111.5, 100, 100, 10}, content, items, 80).bounds.x(), 111.5);

  const auto result = OverlaySnap::snapMove({kNaN, kNaN, 100, 10}, content, items, 80);
  EXPECT_TRUE(result.guides.isEmpty());
  EXPECT_EQ(result.bounds.width(), 100);
  EXPECT_EQ(result.bounds.height(), 10);
  const auto noContent = OverlaySnap::snapMove({5, 5, 10, 10}, {kNaN, kNaN}, items, kNaN);
  EXPECT_EQ(noContent.bounds.size(), QSizeF(10, 10));
}

TEST(OverlaySnap, CenteredBounds) {
  struct Case {
    QRectF rect;
    bool horizontal, vertical;
    QRectF expected;
  };
  const Case cases[] = {
      {{10, 20, 100, 40}, true, true, {250, 146, 100, 40}},
      {{10, 400, 100, 20}, true, false, {250, 312, 100, 20}},
      {{-30, 20, 100, 40}, false, true, {0, 146, 100, 40}},
      {{10, 20, 700, 40}, true, false, {0, 20, 700, 40}},
      {{10, 20, 100, 500}, false, true, {10, 0, 100, 500}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(OverlaySnap::centeredBounds(c.rect, content, c.horizontal, c.vertical), c.expected);
}
