#include "canvasfixture.h"

#include "canvas/overlayslayer.h"
#include "canvas/textoverlayslayer.h"
#include "render/backgroundrenderer.h"
#include "support/textink.h"

#include <QPainter>

namespace {

struct TextOverlaysLayerTest : CanvasFixture {
  QUuid picture = addOverlay({300, 40, 100, 60});
  QUuid first = addText({20, 20, 100, 40});
  QUuid second = addText({80, 40, 100, 40}); // over first, from x 80 to 120
  WindowPointer pointer{content()};

  TextOverlaysLayerTest() { state.setEditorMode(EditorMode::background); }
  TextOverlaysLayer *layer() { return content()->textOverlaysLayer(); }

  // The layer alone on a transparent picture.
  QImage drawn() {
    QImage image(layer()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    layer()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }

  // The rows and columns holding pixels of that colour (within 60 in each channel).
  static QRect extent(const QImage &image, QColor colour) {
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() > 200 && std::abs(c.red() - colour.red()) < 60 &&
            std::abs(c.green() - colour.green()) < 60 && std::abs(c.blue() - colour.blue()) < 60)
          found |= QRect(x, y, 1, 1);
      }
    }
    return found;
  }

  void style(const std::function<void(DMGTextOverlay &)> &change) {
    state.editProject([&](DMGProject &p) {
      p.textOverlays.resize(1);
      change(p.textOverlays.first());
    });
  }
};

} // namespace

TEST_F(TextOverlaysLayerTest, ClicksOutsideTheTextsGoToThePictureLayer) {
  ChangeRecorder changes(state);
  pointer.click({350, 70});
  EXPECT_EQ(state.overlaySelection(), picture);
  EXPECT_EQ(changes.count(AppState::Field::textSelection), 1); // selecting the picture

  pointer.click({30, 30});
  EXPECT_EQ(state.textSelection(), first);
  EXPECT_FALSE(state.overlaySelection());
  // Empty space: the picture layer deselects, and nothing is moved.
  state.setOverlaySelection(picture);
  const DMGProject before = state.project();
  pointer.drag({{500, 250}, {520, 260}});
  EXPECT_FALSE(state.overlaySelection());
  EXPECT_EQ(state.project().textOverlays, before.textOverlays);
  EXPECT_EQ(state.project().overlayImages, before.overlayImages);
}

TEST_F(TextOverlaysLayerTest, OverlapSelectsTheLaterTextAndHandlesWinOverIt) {
  pointer.click({90, 50});
  EXPECT_EQ(state.textSelection(), second);
  pointer.click({25, 25});
  ASSERT_EQ(state.textSelection(), first);
  // first's right handle at (120, 40) lies inside second: it resizes first, down to 16.
  ChangeRecorder changes(state);
  pointer.drag({{120, 40}, {60, 40}, {25, 40}});
  EXPECT_EQ(changes.count(AppState::Field::textSelection), 0);
  EXPECT_EQ(changes.count(AppState::Field::project), 1);
  EXPECT_EQ(textBounds(0), QRectF(20, 20, 16, 40));
  EXPECT_EQ(textBounds(1), QRectF(80, 40, 100, 40));
}

TEST_F(TextOverlaysLayerTest, MoveSnapsShowsTheGuideAndCommitsOnce) {
  ChangeRecorder changes(state);
  // second's centre y of 60 goes to 157, 3 points from the item's y of 160.
  pointer.press({150, 60});
  pointer.move({150, 100});
  pointer.move({150, 157});
  EXPECT_EQ(layer()->elements().at(1).bounds(), QRectF(80, 140, 100, 40));
  EXPECT_EQ(layer()->activeGuides(), (QList<OverlaySnapGuide>{{false, 160}}));
  state.editProject([](DMGProject &p) { p.volumeName = "Other"; });
  EXPECT_EQ(layer()->elements().at(1).bounds(), QRectF(80, 140, 100, 40));
  EXPECT_EQ(textBounds(1), QRectF(80, 40, 100, 40));
  pointer.release({150, 157});
  EXPECT_EQ(textBounds(1), QRectF(80, 140, 100, 40));
  EXPECT_EQ(changes.count(AppState::Field::project), 2); // the name and the commit
  EXPECT_TRUE(layer()->activeGuides().isEmpty());

  // A click without motion commits the same box.
  pointer.click({150, 160});
  EXPECT_EQ(changes.count(AppState::Field::project), 3);
  EXPECT_EQ(textBounds(1), QRectF(80, 140, 100, 40));
}

TEST_F(TextOverlaysLayerTest, VerticalAlignmentPlacesTheLinesInTheBox) {
  canvas.setZoom(2.0);
  const auto inkFor = [&](TextVerticalAlignment alignment, double height) {
    style([&](DMGTextOverlay &t) {
      t.text = "Hello";
      t.fontSize = 12;
      t.setBounds({20, 20, 150, height});
      t.verticalAlignment = alignment;
      t.color = {0, 0, 0, 1};
    });
    return extent(drawn(), Qt::black);
  };
  // The box runs from y 40 to 240 on the layer.
  const QRect top = inkFor(TextVerticalAlignment::top, 100);
  const QRect middle = inkFor(TextVerticalAlignment::middle, 100);
  const QRect bottom = inkFor(TextVerticalAlignment::bottom, 100);
  EXPECT_GE(top.top(), 40);
  EXPECT_LT(top.bottom(), 80);
  EXPECT_NEAR((middle.top() + middle.bottom()) / 2.0, 140, 8);
  EXPECT_GT(bottom.top(), 200);
  EXPECT_LE(bottom.bottom(), 240);
  // A text taller than its box starts at the top edge in every alignment.
  EXPECT_EQ(inkFor(TextVerticalAlignment::bottom, 4).top(),
            inkFor(TextVerticalAlignment::top, 4).top());
}

TEST_F(TextOverlaysLayerTest, DrawsTheFaceTheFontNameStandsFor) {
  const auto drawnIn = [&](const char *fontName) {
    style([&](DMGTextOverlay &t) {
      t.text = "l l l l";
      t.fontName = fontName;
      t.fontSize = 40;
      t.setBounds({20, 20, 300, 100});
      t.color = {0, 0, 0, 1};
    });
    return drawn();
  };
  const QImage regular = drawnIn("DejaVuSans");
  const double ink = TextInk::amount(regular);
  ASSERT_GT(ink, 200);
  EXPECT_EQ(drawnIn("DejaVu Sans"), regular);   // a bare family name: its regular face
  EXPECT_EQ(drawnIn("HelveticaNeue"), regular); // not installed: the face matched here
  const QImage bold = drawnIn("DejaVuSans-Bold");
  EXPECT_GT(TextInk::amount(bold), 1.3 * ink);
  EXPECT_NEAR(TextInk::slant(bold), 0, 0.03);
  const QImage oblique = drawnIn("DejaVuSans-Oblique");
  EXPECT_NEAR(TextInk::amount(oblique), ink, 0.2 * ink);
  EXPECT_GT(TextInk::slant(oblique), 0.12);
  EXPECT_NEAR(TextInk::slant(regular), 0, 0.03);
}

TEST_F(TextOverlaysLayerTest, ShadowFallsAnticlockwiseFromTheRight) {
  const auto shadowAt = [&](double angle) {
    style([&](DMGTextOverlay &t) {
      t.text = "I";
      t.fontSize = 30;
      t.setBounds({100, 100, 100, 60});
      t.color = {0, 0, 0, 1};
      t.shadowEnabled = true;
      t.shadowColor = {1, 0, 0, 1};
      t.shadowAngle = angle;
      t.shadowOffset = 6;
      t.shadowBlur = 0;
      t.shadowOpacity = 1.5; // counts as 1
    });
    const QImage image = drawn();
    return std::pair{extent(image, Qt::black), extent(image, Qt::red)};
  };
  const auto [text0, shadow0] = shadowAt(0);
  ASSERT_FALSE(shadow0.isEmpty());
  EXPECT_NEAR(shadow0.right() - text0.right(), 6, 1);
  EXPECT_NEAR(shadow0.top(), text0.top(), 1);
  const auto [text90, shadow90] = shadowAt(90);
  EXPECT_NEAR(text90.top() - shadow90.top(), 6, 1);
  EXPECT_NEAR(shadow90.left(), text90.left(), 1);
  const auto [text315, shadow315] = shadowAt(315);
  EXPECT_NEAR(shadow315.right() - text315.right(), 4.24, 1);
  EXPECT_NEAR(shadow315.bottom() - text315.bottom(), 4.24, 1);
}

TEST_F(TextOverlaysLayerTest, FrameAndHandlesOnlyWhileEditing) {
  pointer.click({25, 25});
  const QImage editing = drawn();
  state.setEditorMode(EditorMode::contents);
  EXPECT_FALSE(layer()->isEditing());
  const QImage contents = drawn();
  // The green frame along first's top edge.
  const QColor frame = editing.pixelColor(60, 20);
  EXPECT_GT(frame.green() - frame.red(), 80);
  EXPECT_EQ(contents.pixelColor(60, 20).alpha(), 0);
}

// The canvas shows what the built background gets: the live layer and the renderer lay a text
// out alike at the 1x and 2x of the build and at a zoom between them, where the font system
// would round a scaled size (a text just narrower than its box then wrapped on the canvas).
TEST_F(TextOverlaysLayerTest, LaysTextsOutAsTheBuiltBackgroundDoes) {
  state.editProject([](DMGProject &p) {
    p.overlayImages.clear();
    p.backgroundKind = BackgroundKind::color;
    p.backgroundColor = {1, 1, 1, 1};
  });
  style([](DMGTextOverlay &t) {
    t.text = "Drag and Drop to install";
    t.fontName = "DejaVuSans";
    t.fontSize = 12;
    t.setBounds({20, 20, 145, 40});
    t.color = {0, 0, 0, 1};
  });
  const QSizeF content = state.project().contentSize();
  const auto onWhite = [](const QImage &picture) {
    QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, picture);
    return image;
  };
  for (const double scale : {1.0, 2.0, 1.708}) {
    SCOPED_TRACE(scale);
    canvas.setZoom(scale);
    QCoreApplication::processEvents();
    const QImage live = onWhite(drawn());
    QImage built;
    if (scale == 1.0 || scale == 2.0) { // the build's own pictures
      const auto png = BackgroundRenderer::pngData(state.project(), qint64(content.width() * scale),
                                                   qint64(content.height() * scale));
      ASSERT_TRUE(png);
      built = QImage::fromData(*png);
    } else { // what the canvas bakes in outside the background mode
      built = BackgroundRenderer::image(state.project(), live.size());
    }
    built = onWhite(built).copy(live.rect());
    const QRect ink = extent(live, Qt::black);
    ASSERT_TRUE(ink.isValid());
    EXPECT_LE(ink.height(), 20 * scale); // one line
    const QRect builtInk = extent(built, Qt::black);
    EXPECT_LE(std::abs(ink.left() - builtInk.left()), 1);
    EXPECT_LE(std::abs(ink.width() - builtInk.width()), 1);
    EXPECT_LE(std::abs(ink.top() - builtInk.top()), 1);
    EXPECT_LE(std::abs(ink.height() - builtInk.height()), 1);
    EXPECT_NEAR(TextInk::amount(live), TextInk::amount(built), 0.02 * TextInk::amount(built));
  }
}
