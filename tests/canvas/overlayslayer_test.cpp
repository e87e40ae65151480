#include "canvasfixture.h"

#include "canvas/overlayslayer.h"
#include "canvas/textoverlayslayer.h"

#include "theme/apptheme.h"

#include <QTemporaryDir>

namespace {

struct OverlaysLayerTest : CanvasFixture {
  QUuid a = addOverlay({20, 20, 80, 40});
  QUuid b = addOverlay({60, 30, 80, 40}); // over a, from x 60 to 100
  WindowPointer pointer{content()};

  OverlaysLayerTest() { state.setEditorMode(EditorMode::background); }
  OverlaysLayer *layer() { return content()->overlaysLayer(); }
};

} // namespace

TEST_F(OverlaysLayerTest, ClickSelectsTheTopmostOverlayAndDragCommitsOnceAtRelease) {
  state.setSelection(state.project().items.at(0).id);
  state.setInspectorTab(InspectorTab::layout);
  ChangeRecorder changes(state);
  // In the overlap: the later overlay, drawn on top.
  pointer.press({70, 40});
  EXPECT_EQ(state.overlaySelection(), b);
  EXPECT_FALSE(state.selection());
  EXPECT_EQ(state.inspectorTab(), InspectorTab::arrange);
  for (QPointF at : {QPointF(80, 50), QPointF(95, 60), QPointF(110, 70)})
    pointer.move(at);
  // The drag changes only the layer's copy.
  EXPECT_EQ(changes.count(AppState::Field::project), 0);
  EXPECT_EQ(layer()->elements().at(1).bounds(), QRectF(100, 60, 80, 40));
  EXPECT_EQ(overlayBounds(1), QRectF(60, 30, 80, 40));
  pointer.release({110, 70});
  EXPECT_EQ(changes.count(AppState::Field::project), 1);
  EXPECT_EQ(overlayBounds(1), QRectF(100, 60, 80, 40));
  EXPECT_EQ(overlayBounds(0), QRectF(20, 20, 80, 40));
  EXPECT_TRUE(state.isDirty());
  EXPECT_FALSE(layer()->isDragging());
}

TEST_F(OverlaysLayerTest, MoveSnapsWithGuidesAndResizeDoesNot) {
  // b's centre comes 2 points from the item's x of 150.
  pointer.press({70, 40});
  pointer.move({118, 40});
  EXPECT_EQ(layer()->elements().at(1).bounds(), QRectF(110, 30, 80, 40));
  EXPECT_EQ(layer()->activeGuides(), (QList<OverlaySnapGuide>{{true, 150}}));
  pointer.release({118, 40});
  EXPECT_EQ(overlayBounds(1), QRectF(110, 30, 80, 40));
  EXPECT_TRUE(layer()->activeGuides().isEmpty());

  // The right handle of b, now at (190, 50), dragged to the same kind of spot: no snapping.
  pointer.press({190, 50});
  pointer.move({192, 50});
  EXPECT_TRUE(layer()->activeGuides().isEmpty());
  pointer.release({192, 50});
  EXPECT_EQ(overlayBounds(1), QRectF(110, 30, 82, 40));
}

TEST_F(OverlaysLayerTest, HandlesOfTheSelectedOverlayWinOverBodiesAbove) {
  pointer.click({25, 25}); // a alone
  ASSERT_EQ(state.overlaySelection(), a);
  // a's right handle at (100, 40) lies under b; 9 points off is still within 10.
  ChangeRecorder changes(state);
  pointer.drag({{109, 49}, {60, 49}, {39, 49}});
  EXPECT_EQ(state.overlaySelection(), a);
  EXPECT_EQ(changes.count(AppState::Field::overlaySelection), 0);
  EXPECT_EQ(overlayBounds(0), QRectF(20, 20, 16, 40)); // 80 - 70 is below 16
  EXPECT_EQ(overlayBounds(1), QRectF(60, 30, 80, 40));
}

TEST_F(OverlaysLayerTest, HandleToleranceFollowsTheScale) {
  const QRectF bounds(20, 20, 80, 40);
  for (const auto &[zoom, tolerance] : {std::pair{0.5, 8.0}, {1.0, 10.0}, {2.0, 20.0}}) {
    canvas.setZoom(zoom);
    const QPointF topLeft = bounds.topLeft() * zoom;
    EXPECT_EQ(layer()->hitTestHandle(topLeft + QPointF(tolerance, -tolerance), bounds),
              OverlayResizeHandle::topLeft)
        << zoom;
    EXPECT_FALSE(layer()->hitTestHandle(topLeft + QPointF(tolerance + 0.5, 0), bounds)) << zoom;
  }
}

TEST_F(OverlaysLayerTest, ClickWithoutMotionCommitsTheSameRectangle) {
  pointer.click({25, 25});
  ChangeRecorder changes(state);
  pointer.click({25, 25});
  EXPECT_EQ(changes.count(AppState::Field::overlaySelection), 0); // already selected
  EXPECT_EQ(changes.count(AppState::Field::project), 1);
  EXPECT_EQ(changes.count(AppState::Field::isDirty), 1);
  EXPECT_EQ(overlayBounds(0), QRectF(20, 20, 80, 40));
}

TEST_F(OverlaysLayerTest, ClickIntoEmptySpaceClearsTheOverlaySelectionOnly) {
  const QUuid item = state.project().items.at(0).id;
  pointer.click({25, 25});
  state.setSelection(item);
  pointer.click({400, 250});
  EXPECT_FALSE(state.overlaySelection());
  EXPECT_EQ(state.selection(), item);
}

TEST_F(OverlaysLayerTest, UpdateDuringADragKeepsTheDraggedCopy) {
  pointer.press({70, 40});
  pointer.move({110, 70});
  state.editProject([](DMGProject &p) { p.volumeName = "Other"; });
  EXPECT_EQ(layer()->elements().at(1).bounds(), QRectF(100, 60, 80, 40));
  pointer.release({110, 70});
  EXPECT_EQ(layer()->elements().at(1).bounds(), QRectF(100, 60, 80, 40));
  EXPECT_EQ(state.project().volumeName, "Other");
}

TEST_F(OverlaysLayerTest, OutsideBackgroundModeTheLayerIsAbsent) {
  state.setEditorMode(EditorMode::contents);
  EXPECT_FALSE(layer()->isVisible());
  EXPECT_FALSE(layer()->isEditing());
  EXPECT_TRUE(layer()->testAttribute(Qt::WA_TransparentForMouseEvents));
  const DMGProject before = state.project();
  pointer.drag({{70, 40}, {110, 70}});
  EXPECT_EQ(state.project(), before);
  EXPECT_FALSE(state.overlaySelection());
}

TEST_F(OverlaysLayerTest, DrawsPicturesStretchedWithFrameAndHandles) {
  QTemporaryDir dir;
  const QString path = dir.filePath("red.png");
  QImage red(10, 10, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(path));
  state.editProject([&](DMGProject &p) {
    p.overlayImages = {
        DMGOverlayImage{.sourcePath = path, .x = 200, .y = 100, .width = 60, .height = 30}};
  });
  const QImage before = grabContent();
  EXPECT_EQ(before.pixelColor(230, 115), QColor(Qt::red));
  EXPECT_EQ(before.pixelColor(202, 128), QColor(Qt::red));
  EXPECT_NE(before.pixelColor(265, 115), QColor(Qt::red));

  pointer.click({230, 115});
  const QImage selected = grabContent();
  // The green frame along the left edge, the accent-filled handle on the top-left corner.
  const QColor frame = selected.pixelColor(199, 115);
  EXPECT_GT(frame.green() - frame.red(), 80) << frame.name().toStdString();
  const QColor handle = selected.pixelColor(200, 100);
  const QColor accent = systemAccentColor();
  EXPECT_LE(std::abs(handle.red() - accent.red()) + std::abs(handle.green() - accent.green()) +
                std::abs(handle.blue() - accent.blue()),
            12);
}
