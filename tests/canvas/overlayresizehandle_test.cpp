#include "canvas/overlayresizehandle.h"

#include "model/dmgoverlayimage.h"

#include <QList>

#include <gtest/gtest.h>

using H = OverlayResizeHandle;

TEST(OverlayResizeHandleTest, OffsetsInDrawingOrder) {
  QList<QPointF> points;
  for (const H handle : OverlayResizeHandles::allCases)
    points.append(OverlayResizeHandles::offset(handle, QSizeF(40, 20)));
  EXPECT_EQ(points, (QList<QPointF>{
                        {0, 0}, {20, 0}, {40, 0}, {40, 10}, {40, 20}, {20, 20}, {0, 20}, {0, 10}}));
}

TEST(OverlayResizeHandleTest, EdgesFollowTheMotionDownToSixteenPoints) {
  const QRectF box(100, 50, 50, 40);
  const struct {
    H handle;
    double dx, dy;
    QRectF expected;
  } cases[] = {
      {H::topLeft, 5, 6, {105, 56, 45, 34}},
      {H::top, 5, 6, {100, 56, 50, 34}},
      {H::topRight, 5, 6, {100, 56, 55, 34}},
      {H::right, 5, 6, {100, 50, 55, 40}},
      {H::bottomRight, 5, 6, {100, 50, 55, 46}},
      {H::bottom, 5, 6, {100, 50, 50, 46}},
      {H::bottomLeft, 5, 6, {105, 50, 45, 46}},
      {H::left, 5, 6, {105, 50, 45, 40}},
      // The right edge pulled 40 to the left: 16 wide, x kept.
      {H::right, -40, 0, {100, 50, 16, 40}},
      // The left edge pushed 40 right: the origin moves and the right edge goes out to 156.
      {H::left, 40, 0, {140, 50, 16, 40}},
      // 80 right is 30 beyond the right edge: stays negative, for the record to store.
      {H::left, 80, 0, {180, 50, -30, 40}},
      // Width first, then height, each on its own.
      {H::bottomRight, -45, -30, {100, 50, 16, 16}},
      {H::top, 0, 35, {100, 85, 50, 16}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(OverlayResizeHandles::apply(c.handle, c.dx, c.dy, box), c.expected)
        << int(c.handle) << " by " << c.dx << "," << c.dy;
  }
  DMGOverlayImage stored;
  stored.setBounds(OverlayResizeHandles::apply(H::left, 80, 0, box));
  EXPECT_EQ(stored.bounds(), QRectF(180, 50, 30, 40));
}
