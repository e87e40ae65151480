#include "fakeplatformui.h"

#include "render/picturefile.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Field = AppState::Field;

namespace {

struct OverlaysTest : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};
  QTemporaryDir dir;

  // A PNG whose point size equals its pixel size.
  QString picture(int width, int height, QString name = {}) const {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    PictureFile::setDpi(image, 72, 72);
    if (name.isEmpty())
      name = QString("%1x%2.png").arg(width).arg(height);
    const auto path = dir.filePath(name);
    image.save(path);
    return path;
  }
};

} // namespace

TEST_F(OverlaysTest, PlacedPicturesFitInto220PointsAndTheContentArea) {
  struct Case {
    int width, height;
    double windowHeight;
    std::optional<QPointF> at;
    QRectF expected;
  };
  const Case cases[] = {
      {440, 110, 360, std::nullopt, QRectF(190, 138.5, 220, 55)},
      {100, 50, 360, std::nullopt, QRectF(250, 141, 100, 50)},
      {100, 50, 360, QPointF(10, 10), QRectF(0, 0, 100, 50)},
      {100, 50, 360, QPointF(590, 330), QRectF(500, 282, 100, 50)},
      {110, 440, 200, std::nullopt, QRectF(272.5, -48, 55, 220)},
      // A point that is no number puts the corner at the lower bound.
      {100, 50, 360, QPointF(qQNaN(), qQNaN()), QRectF(0, 0, 100, 50)},
  };
  for (const auto &c : cases) {
    state.editProject([&](DMGProject &p) { p.windowHeight = c.windowHeight; });
    state.addOverlayImage(QUrl::fromLocalFile(picture(c.width, c.height)), c.at);
    ASSERT_TRUE(ui.warnings.empty());
    const auto &overlay = state.project().overlayImages.back();
    EXPECT_EQ(overlay.bounds(), c.expected) << c.width << "x" << c.height;
    EXPECT_EQ(overlay.originalWidth, c.expected.width());
    EXPECT_EQ(overlay.originalHeight, c.expected.height());
    EXPECT_FALSE(overlay.builtInArrowID);
  }
}

TEST_F(OverlaysTest, AddedPictureIsSelectedAloneInBackgroundMode) {
  state.setSelection(state.project().items.front().id);
  state.setTextSelection(state.project().textOverlays.front().id);
  ChangeRecorder changes(state);
  state.addOverlayImage(QUrl::fromLocalFile(picture(20, 20)));
  EXPECT_EQ(changes.fields,
            (std::vector<Field>{Field::project, Field::editorMode, Field::overlaySelection,
                                Field::selection, Field::textSelection, Field::inspectorTab,
                                Field::isDirty}));
  EXPECT_EQ(state.overlaySelection(), state.project().overlayImages.back().id);
  EXPECT_FALSE(state.selection() || state.textSelection());
  EXPECT_EQ(state.editorMode(), EditorMode::background);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::arrange);
}

TEST_F(OverlaysTest, BuiltInArrowsArePlacedLikePicturesAndKeepTheirIdentifier) {
  state.addBuiltInArrow("arrow_blue_bold", QPointF(300, 100));
  ASSERT_TRUE(ui.warnings.empty());
  const auto &arrow = state.project().overlayImages.back();
  EXPECT_EQ(arrow.builtInArrowID, "arrow_blue_bold");
  EXPECT_TRUE(arrow.sourcePath.endsWith("arrow_blue_bold.png"));
  // A 440 x 172 picture.
  EXPECT_EQ(arrow.bounds(), QRectF(190, 57, 220, 86));
  EXPECT_EQ(state.overlaySelection(), arrow.id);
}

TEST_F(OverlaysTest, RemovingAnOverlayDropsItsCachedPicture) {
  const auto url = QUrl::fromLocalFile(picture(20, 20, "changing.png"));
  state.addOverlayImage(url);
  picture(40, 40, "changing.png");
  state.addOverlayImage(url);
  EXPECT_EQ(state.project().overlayImages.back().width, 20);
  state.removeOverlay(state.project().overlayImages.back().id);
  state.addOverlayImage(url);
  EXPECT_EQ(state.project().overlayImages.back().width, 40);
}

TEST_F(OverlaysTest, UnreadablePicturesAndUnknownArrowsAreReported) {
  const DMGProject before = state.project();
  const auto missing = dir.filePath("missing.png");
  state.addOverlayImage(QUrl::fromLocalFile(missing));
  state.addBuiltInArrow("no_such_arrow");
  EXPECT_EQ(ui.warnings, (std::vector<QString>{"Could not open image:\n" + missing,
                                               "Could not load built-in arrow."}));
  EXPECT_TRUE(state.project() == before);
  EXPECT_FALSE(state.isDirty());
}

TEST_F(OverlaysTest, ImportAsksForAPictureWithTheOverlayMessage) {
  state.addOverlayImage(std::nullopt);
  ASSERT_EQ(ui.openPanels.size(), 1u);
  EXPECT_EQ(ui.openPanels[0].message, "Choose a transparent PNG (e.g. an arrow)");
  EXPECT_TRUE(ui.openPanels[0].nameFilters.join(' ').contains("*.gif"));
  ui.fileAnswers.push_back(picture(30, 10));
  state.addOverlayImage(QPointF(100, 100));
  EXPECT_EQ(state.project().overlayImages.back().bounds(), QRectF(85, 95, 30, 10));
}

TEST_F(OverlaysTest, ResetToOriginalSizeKeepsTheCentre) {
  state.editProject([](DMGProject &p) {
    p.overlayImages = {DMGOverlayImage{.x = 0,
                                       .y = 0,
                                       .width = 300,
                                       .height = 100,
                                       .originalWidth = 220,
                                       .originalHeight = 55},
                       DMGOverlayImage{.x = 5, .y = 5, .width = 300, .height = 100}};
  });
  const auto &overlays = state.project().overlayImages;
  state.resetOverlayToOriginalSize(overlays[0].id);
  EXPECT_EQ(overlays[0].bounds(), QRectF(40, 22.5, 220, 55));
  state.resetOverlayToOriginalSize(overlays[1].id);
  EXPECT_EQ(overlays[1].bounds(), QRectF(5, 5, 300, 100));
  EXPECT_TRUE(state.isDirty());

  AppState clean(ui);
  clean.resetOverlayToOriginalSize(QUuid::createUuid());
  EXPECT_FALSE(clean.isDirty());
}

TEST_F(OverlaysTest, PickingTheBackgroundPicture) {
  state.editProject([](DMGProject &p) {
    p.backgroundImageFit = BackgroundImageFit::stretch;
    p.backgroundImageOffsetY = 9;
  });
  state.pickBackgroundImage(); // cancelled
  EXPECT_FALSE(state.isDirty());
  EXPECT_EQ(ui.openPanels.at(0).message, "Choose a background image for the DMG window");

  ui.fileAnswers.push_back("/pictures/back.png");
  ChangeRecorder changes(state);
  state.pickBackgroundImage();
  const auto &p = state.project();
  EXPECT_EQ(p.backgroundImagePath, "/pictures/back.png");
  EXPECT_EQ(p.backgroundKind, BackgroundKind::image);
  EXPECT_EQ(p.backgroundImageFit, BackgroundImageFit::fill);
  EXPECT_EQ(p.backgroundImageOffsetY, 0);
  EXPECT_EQ(state.editorMode(), EditorMode::background);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::layout);
  EXPECT_TRUE(state.isDirty());
  EXPECT_EQ(changes.fields.back(), Field::all);
}

TEST_F(OverlaysTest, ModeCommandsLeaveTheDocumentClean) {
  const auto text = state.project().textOverlays.front().id;
  state.setTextSelection(text);
  state.setSelection(state.project().items.front().id);
  state.setInspectorTab(InspectorTab::arrange);
  state.editBackground();
  EXPECT_EQ(state.editorMode(), EditorMode::background);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::layout);
  EXPECT_FALSE(state.selection());
  EXPECT_EQ(state.textSelection(), text);

  state.setEditorMode(EditorMode::contents);
  state.presentOverlayPicker();
  EXPECT_TRUE(state.showArrowPicker());
  EXPECT_EQ(state.editorMode(), EditorMode::background);
  EXPECT_FALSE(state.isDirty());
}

TEST_F(OverlaysTest, PickingTheVolumeIcon) {
  state.pickVolumeIcon();
  EXPECT_FALSE(state.isDirty());
  EXPECT_TRUE(ui.openPanels.at(0).nameFilters.join(' ').contains("*.icns"));
  ui.fileAnswers.push_back("/icons/Volume.icns");
  state.pickVolumeIcon();
  EXPECT_EQ(state.project().volumeIconPath, "/icons/Volume.icns");
  EXPECT_TRUE(state.isDirty());
}

TEST(OverlayPictureFiles, RecognisedByExtension) {
  const std::pair<const char *, bool> cases[] = {
      {"/a/Arrow.PNG", true},     {"/a/photo.heic", true}, {"/a/b.jpeg", true},
      {"/a/c.webp", true},        {"/a/d.svg", false},     {"/a/e.pdf", false},
      {"/a/no-extension", false}, {"/a/Shots.png/", true}};
  for (const auto &[path, expected] : cases)
    EXPECT_EQ(AppState::isImageURL(QUrl::fromLocalFile(path)), expected) << path;
}
