#include "pointer.h"
#include "state/fakeplatformui.h"

#include "canvas/canvascontentarea.h"
#include "canvas/canvashint.h"
#include "canvas/canvasview.h"
#include "canvas/windowchrome.h"
#include "canvas/zoomcontrol.h"
#include "render/backgroundrenderer.h"
#include "theme/thememanager.h"

#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct CanvasViewTest : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};
  CanvasView canvas{state, ThemeManager::shared()};

  CanvasViewTest() {
    canvas.resize(1000, 700);
    canvas.show();
  }

  CanvasContentArea *content() { return canvas.contentArea(); }

  void useBackgroundPicture() {
    state.editProject([](DMGProject &p) {
      p.backgroundKind = BackgroundKind::image;
      p.backgroundImagePath = "/nowhere/background.png";
      p.backgroundImageOffsetX = 3;
      p.backgroundImageOffsetY = 4;
    });
  }

  void selectAll() {
    state.setSelection(state.project().items.at(0).id);
    state.setOverlaySelection(state.project().overlayImages.at(0).id);
    state.setTextSelection(state.project().textOverlays.at(0).id);
  }

  QImage background(EditorMode mode, QSize size) {
    state.setEditorMode(mode);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CanvasContentArea::paintBackground(painter, state, QRectF(QPointF(), size));
    return image;
  }
};

} // namespace

TEST_F(CanvasViewTest, FitsTheContentAreaAndScalesTheChrome) {
  const QSizeF area = state.project().contentSize();
  const qreal fit = std::min((1000 - 72) / area.width(), (700 - 72) / area.height());
  EXPECT_DOUBLE_EQ(canvas.scale(), fit);
  EXPECT_EQ(content()->size(), QSize(qRound(area.width() * fit), qRound(area.height() * fit)));
  // The title bar is not scaled.
  EXPECT_EQ(canvas.chrome()->height(), content()->height() + 22);
  // A new window size lays the canvas out again.
  state.editProject([](DMGProject &p) { p.windowWidth = 300; });
  EXPECT_DOUBLE_EQ(canvas.scale(), std::min(928.0 / 300, 628.0 / area.height()));
}

TEST_F(CanvasViewTest, ZoomMenuSetsTheScaleLabelAndScrollBars) {
  EXPECT_EQ(canvas.zoomControl()->label(), "Fit");
  EXPECT_EQ(canvas.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QMenu *menu = canvas.zoomControl()->button()->menu();
  QStringList labels;
  for (QAction *action : menu->actions())
    labels.append(action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(labels,
            (QStringList{"Fit to Window", "-", "50%", "75%", "100%", "125%", "150%", "200%"}));
  menu->actions().at(3)->trigger();
  EXPECT_EQ(canvas.zoom(), 0.75);
  EXPECT_DOUBLE_EQ(canvas.scale(), 0.75);
  EXPECT_EQ(canvas.zoomControl()->label(), "75%");
  EXPECT_EQ(canvas.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  menu->actions().at(0)->trigger();
  EXPECT_FALSE(canvas.zoom());
  EXPECT_EQ(canvas.zoomControl()->label(), "Fit");
  EXPECT_EQ(canvas.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(CanvasViewTest, At200PercentOnlyTheNeededScrollBarShows) {
  // 1272 wide and 758 high with the margins and the title bar.
  ASSERT_EQ(state.project().contentSize(), QSizeF(600, 332));
  canvas.resize(1000, 800);
  canvas.setZoom(2.0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(canvas.scrollArea()->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(canvas.scrollArea()->verticalScrollBar()->isVisible());
  canvas.resize(1400, 700); // now only too high
  QCoreApplication::processEvents();
  EXPECT_FALSE(canvas.scrollArea()->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(canvas.scrollArea()->verticalScrollBar()->isVisible());
}

TEST_F(CanvasViewTest, ALongTitleKeepsClearOfTheWindowButtons) {
  canvas.resize(260, 300);
  const auto titleBar = [&](const QString &name) {
    state.editProject([&](DMGProject &p) { p.volumeName = name; });
    return canvas.chrome()->grab().toImage().copy(0, 0, canvas.chrome()->width(), 22);
  };
  const QImage bare = titleBar("");
  const QImage titled = titleBar("A Very Long Volume Name For A Small Window");
  ASSERT_LT(bare.width(), 200);
  // The three buttons and the space beside them end 65 points in, on either side.
  const int clear = 65;
  EXPECT_EQ(titled.copy(0, 0, clear, 22), bare.copy(0, 0, clear, 22));
  EXPECT_EQ(titled.copy(bare.width() - clear, 0, clear, 22),
            bare.copy(bare.width() - clear, 0, clear, 22));
  EXPECT_NE(titled, bare); // the title is there, between them
}

TEST_F(CanvasViewTest, BackgroundDragMovesThePictureInContentPoints) {
  canvas.setZoom(2.0);
  useBackgroundPicture();
  state.setEditorMode(EditorMode::background);
  state.setSelection(state.project().items.at(0).id);
  // 50 right and 20 down, in several steps.
  dragThrough(content(), {{10, 10}, {12, 11}, {30, 15}, {60, 30}});
  EXPECT_DOUBLE_EQ(state.project().backgroundImageOffsetX, 3 + 25);
  EXPECT_DOUBLE_EQ(state.project().backgroundImageOffsetY, 4 - 10);
  EXPECT_FALSE(state.selection());
  EXPECT_TRUE(state.isDirty());
  EXPECT_FALSE(content()->backgroundDragOrigin());

  // A second drag starts from where the first one left the picture.
  dragThrough(content(), {{10, 10}, {20, 10}});
  EXPECT_DOUBLE_EQ(state.project().backgroundImageOffsetX, 28 + 5);
}

TEST_F(CanvasViewTest, BackgroundDragOutsideBackgroundModeChangesNothing) {
  canvas.setZoom(2.0);
  useBackgroundPicture();
  state.setSelection(state.project().items.at(0).id);
  const DMGProject before = state.project();
  dragThrough(content(), {{10, 10}, {60, 30}});
  EXPECT_EQ(state.project(), before);
  EXPECT_TRUE(state.selection());
  EXPECT_FALSE(state.isDirty());

  // Nor in background mode without a picture.
  state.editProject([](DMGProject &p) { p.backgroundImagePath.clear(); });
  state.setEditorMode(EditorMode::background);
  const DMGProject noPicture = state.project();
  dragThrough(content(), {{10, 10}, {60, 30}});
  EXPECT_EQ(state.project(), noPicture);
}

TEST_F(CanvasViewTest, ClickIntoEmptySpaceClearsTheSelection) {
  selectAll();
  clickAt(content(), {5, 5});
  EXPECT_FALSE(state.selection());
  EXPECT_FALSE(state.overlaySelection());
  EXPECT_FALSE(state.textSelection());

  // In background mode the item stays selected.
  selectAll();
  state.setEditorMode(EditorMode::background);
  clickAt(content(), {5, 5});
  EXPECT_TRUE(state.selection());
  EXPECT_FALSE(state.overlaySelection());
  EXPECT_FALSE(state.textSelection());
}

TEST_F(CanvasViewTest, HintsInBackgroundMode) {
  CanvasHint *hint = content()->hint();
  EXPECT_TRUE(hint->isHidden()); // contents mode
  state.setEditorMode(EditorMode::background);
  EXPECT_TRUE(hint->isHidden()); // the starter has an arrow and a text
  state.editProject([](DMGProject &p) {
    p.overlayImages.clear();
    p.textOverlays.clear();
  });
  EXPECT_FALSE(hint->isHidden());
  EXPECT_EQ(hint->text(), "Add Text or Add Image for arrows, badges and labels");
  state.addTextOverlay();
  EXPECT_TRUE(hint->isHidden());
  useBackgroundPicture();
  EXPECT_FALSE(hint->isHidden());
  EXPECT_EQ(hint->text(), "Drag the background on the canvas to reposition");
  EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(CanvasViewTest, OverlaysAreBakedInOutsideBackgroundMode) {
  state.editProject([](DMGProject &p) {
    p.overlayImages.clear();
    p.backgroundKind = BackgroundKind::gradient;
  });
  const QSize size(300, 186);
  const DMGProject project = state.project();
  const QImage baked = BackgroundRenderer::image(project, size, true);
  const QImage plain = BackgroundRenderer::image(project, size, false);
  ASSERT_NE(baked, plain); // the text shows

  EXPECT_EQ(background(EditorMode::contents, size), baked);
  EXPECT_EQ(background(EditorMode::licenses, size), baked);
  // Background mode draws the live gradient, without the text.
  const QImage live = background(EditorMode::background, size);
  int textPixels = 0;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const QColor a = live.pixelColor(x, y);
      const QColor b = plain.pixelColor(x, y);
      EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue()),
                6)
          << x << "," << y;
      textPixels += baked.pixel(x, y) != plain.pixel(x, y);
      if (HasFailure())
        return;
    }
  }
  EXPECT_GT(textPixels, 0);

  // Without overlays and texts contents mode shows the live gradient too.
  state.editProject([](DMGProject &p) { p.textOverlays.clear(); });
  EXPECT_EQ(background(EditorMode::contents, size), background(EditorMode::background, size));
}

TEST_F(CanvasViewTest, PictureBackgroundWithoutAPathShowsTheColour) {
  state.editProject([](DMGProject &p) {
    p.overlayImages.clear();
    p.textOverlays.clear();
    p.backgroundKind = BackgroundKind::image;
    p.backgroundColor = {0.2, 0.4, 0.6, 1};
  });
  const QImage image = background(EditorMode::contents, QSize(40, 30));
  EXPECT_EQ(image.pixel(20, 15), QColor::fromRgbF(0.2f, 0.4f, 0.6f).rgb());
}
