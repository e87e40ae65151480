#include "fakeplatformui.h"

#include "state/fontpanelcoordinator.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

using Field = AppState::Field;

namespace {

struct EditingTest : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};

  DMGItem file(const QString &name, bool hidden = false) const {
    return DMGItem{.sourcePath = "/src/" + name, .displayName = name, .hidden = hidden};
  }
};

} // namespace

TEST_F(EditingTest, AddFilesTakesTheNextSlotsAfterVisibleFiles) {
  state.addFiles({QUrl::fromLocalFile("/apps/Tool.app"), QUrl::fromLocalFile("/docs/Read Me")});
  const auto &items = state.project().items;
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[1].displayName, "Tool.app");
  EXPECT_EQ(items[1].sourcePath, "/apps/Tool.app");
  EXPECT_EQ(items[1].position(), QPointF(169, 166));
  EXPECT_EQ(items[2].position(), QPointF(319, 120));
  EXPECT_FALSE(items[2].isSymlink() || items[2].hidden);
  EXPECT_TRUE(state.isDirty());
  EXPECT_FALSE(state.selection());

  // Hidden items and links do not count.
  state.editProject([&](DMGProject &p) { p.items = {p.items[0], file("Gone", true)}; });
  state.addFiles({QUrl::fromLocalFile("/a")});
  EXPECT_EQ(state.project().items.back().position(), QPointF(169, 166));
}

TEST_F(EditingTest, AddedFolderGivenWithATrailingSlashIsNamedAfterTheFolder) {
  state.addFiles({QUrl("file:///apps/Tool.app/"), QUrl("file:///")});
  const auto &items = state.project().items;
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[1].sourcePath, "/apps/Tool.app");
  EXPECT_EQ(items[1].displayName, "Tool.app");
  EXPECT_EQ(items[2].sourcePath, "/");
  EXPECT_EQ(items[2].displayName, "/");
}

TEST_F(EditingTest, AddFilesWithNothingStillMarksDirty) {
  ChangeRecorder changes(state);
  state.addFiles({});
  EXPECT_EQ(changes.fields, std::vector<Field>{Field::isDirty});
}

TEST_F(EditingTest, AddTextOverlayNumbersAndSelectsIt) {
  state.addTextOverlay();
  state.setSelection(state.project().items.front().id);
  state.addTextOverlay();
  const auto &texts = state.project().textOverlays;
  ASSERT_EQ(texts.size(), 3);
  EXPECT_EQ(texts.back().identifier, "textObject3");
  EXPECT_EQ(state.textSelection(), texts.back().id);
  EXPECT_FALSE(state.selection());
  EXPECT_FALSE(state.overlaySelection());
  EXPECT_EQ(state.editorMode(), EditorMode::background);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::arrange);
  EXPECT_TRUE(state.isDirty());
}

TEST_F(EditingTest, RemoveCommandsClearTheirSelectionAndAlwaysMarkDirty) {
  const auto textID = state.project().textOverlays.front().id;
  state.setTextSelection(textID);
  state.removeTextOverlay(textID);
  EXPECT_TRUE(state.project().textOverlays.empty());
  EXPECT_FALSE(state.textSelection());

  const auto itemID = state.project().items.front().id;
  const auto other = QUuid::createUuid();
  state.setSelection(other);
  state.remove(itemID);
  EXPECT_TRUE(state.project().items.empty());
  EXPECT_EQ(state.selection(), other);

  // An identifier that names nothing still writes the list and marks the document dirty.
  AppState fresh(ui);
  ChangeRecorder changes(fresh);
  fresh.removeOverlay(QUuid::createUuid());
  EXPECT_EQ(changes.fields, (std::vector<Field>{Field::project, Field::isDirty}));
  changes.fields.clear();
  fresh.removeSelected();
  fresh.centerTextOverlayOnCanvas(QUuid::createUuid());
  fresh.presentFontPanel(QUuid::createUuid());
  EXPECT_TRUE(changes.fields.empty());
  EXPECT_TRUE(ui.fontPanels.empty());
}

TEST_F(EditingTest, RemoveSelectedOrBackgroundTakesTheFirstThatApplies) {
  state.editProject([](DMGProject &p) {
    p.backgroundKind = BackgroundKind::image;
    p.backgroundImagePath = "/pictures/back.png";
    p.backgroundImageScale = 2;
    p.overlayImages = {DMGOverlayImage{.sourcePath = "/pictures/a.png", .width = 10, .height = 10}};
  });
  const auto overlayID = state.project().overlayImages.front().id;
  state.setOverlaySelection(overlayID);
  state.setSelection(state.project().items.front().id);
  state.removeSelectedOrBackground();
  EXPECT_TRUE(state.project().overlayImages.empty());
  EXPECT_EQ(state.project().items.size(), 1);
  EXPECT_EQ(state.project().backgroundImagePath, "/pictures/back.png");

  state.removeSelectedOrBackground();
  EXPECT_TRUE(state.project().items.empty());
  EXPECT_FALSE(state.selection());

  state.setEditorMode(EditorMode::contents);
  state.setInspectorTab(InspectorTab::text);
  ChangeRecorder changes(state);
  state.removeSelectedOrBackground();
  const auto &p = state.project();
  EXPECT_TRUE(p.backgroundImagePath.isEmpty());
  EXPECT_EQ(p.backgroundKind, BackgroundKind::image);
  EXPECT_EQ(p.backgroundImageFit, BackgroundImageFit::fill);
  EXPECT_EQ(p.backgroundImageScale, 1);
  EXPECT_EQ(p.backgroundImageOffsetX, 0);
  EXPECT_EQ(p.backgroundImageOffsetY, 0);
  EXPECT_EQ(state.editorMode(), EditorMode::background);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::layout);
  // Path, four adjustments, their dirty mark, kind, mode, tab, dirty, one more notification.
  EXPECT_EQ(changes.count(Field::project), 6);
  EXPECT_EQ(changes.count(Field::isDirty), 2);
  EXPECT_EQ(changes.fields.back(), Field::all);
}

TEST_F(EditingTest, RemoveSelectedOrBackgroundWithNothingToRemoveStaysClean) {
  ChangeRecorder changes(state);
  state.removeSelectedOrBackground();
  EXPECT_TRUE(changes.fields.empty());
  EXPECT_FALSE(state.isDirty());
}

TEST_F(EditingTest, CenteringDefaultsToHorizontalOnly) {
  const auto id = state.project().textOverlays.front().id;
  state.commitTextOverlayBounds(id, QRectF(10, 50, 100, 20));
  state.centerTextOverlayOnCanvas(id);
  EXPECT_EQ(state.project().textOverlays.front().bounds(), QRectF(250, 50, 100, 20));
  state.centerTextOverlayOnCanvas(id, false, true);
  EXPECT_EQ(state.project().textOverlays.front().bounds(), QRectF(250, 156, 100, 20));
}

TEST_F(EditingTest, ResetToDefaultSettingsAsksFirst) {
  state.editProject([&](DMGProject &p) {
    p.volumeName = "Kept";
    p.windowWidth = 900;
    p.items.push_back(file("Tool.app"));
    p.textOverlays.clear();
  });
  const DMGProject before = state.project();
  ui.confirmAnswer = false;
  state.resetToDefaultSettings();
  EXPECT_EQ(ui.confirmations, 1);
  EXPECT_TRUE(state.project() == before);
  EXPECT_FALSE(state.isDirty());

  ui.confirmAnswer = true;
  state.setTextSelection(QUuid::createUuid());
  state.setEditorMode(EditorMode::background);
  state.setInspectorTab(InspectorTab::arrange);
  state.resetToDefaultSettings();
  const auto &p = state.project();
  EXPECT_EQ(p.volumeName, "Kept");
  EXPECT_EQ(p.windowWidth, 600);
  ASSERT_EQ(p.items.size(), 2);
  EXPECT_EQ(p.items[1].displayName, "Tool.app");
  EXPECT_EQ(p.textOverlays.size(), 1);
  if (p.overlayImages.empty())
    EXPECT_FALSE(state.overlaySelection());
  else
    EXPECT_EQ(state.overlaySelection(), p.overlayImages.front().id);
  EXPECT_FALSE(state.selection());
  EXPECT_FALSE(state.textSelection());
  EXPECT_EQ(state.editorMode(), EditorMode::contents);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::layout);
  EXPECT_TRUE(state.isDirty());
}

TEST_F(EditingTest, FontPanelWritesIntoTheOverlayItWasOpenedFor) {
  state.addTextOverlay();
  const auto first = state.project().textOverlays[0].id;
  const auto second = state.project().textOverlays[1].id;
  state.editProject([](DMGProject &p) { p.textOverlays[0].fontSize = 24; });

  state.presentFontPanel(first);
  ASSERT_EQ(ui.fontPanels.size(), 1u);
  // The starter font is not installed: the panel opens on the face drawn in its place.
  EXPECT_EQ(ui.fontPanels[0].pointSizeF(), 24);
  EXPECT_EQ(ui.fontPanels[0].family(), "DejaVu Sans");
  EXPECT_EQ(ui.fontPanels[0].styleName(), "Book");
  state.setTextSelection(second);
  QFont picked = ui.fontPanels[0];
  picked.setPointSizeF(36);
  ChangeRecorder changes(state);
  FontPanelCoordinator::shared().changeFont(picked);
  EXPECT_EQ(changes.fields,
            (std::vector<Field>{Field::project, Field::project, Field::isDirty, Field::all}));
  EXPECT_EQ(state.project().textOverlays[0].fontSize, 36);
  EXPECT_EQ(state.project().textOverlays[0].fontName, "DejaVuSans");
  EXPECT_EQ(state.project().textOverlays[1].fontSize, 12);

  // The face is kept, by its PostScript name.
  FontPanelCoordinator::shared().changeFont(QFontDatabase::font("DejaVu Sans", "Bold", 36));
  EXPECT_EQ(state.project().textOverlays[0].fontName, "DejaVuSans-Bold");
  EXPECT_EQ(state.project().textOverlays[0].fontSize, 36);
  state.presentFontPanel(first);
  ASSERT_EQ(ui.fontPanels.size(), 2u);
  EXPECT_EQ(ui.fontPanels[1].styleName(), "Bold");

  // A second presentation replaces the callback: later changes reach only that overlay.
  state.presentFontPanel(second);
  picked.setPointSizeF(18);
  FontPanelCoordinator::shared().changeFont(picked);
  EXPECT_EQ(state.project().textOverlays[0].fontSize, 36);
  EXPECT_EQ(state.project().textOverlays[1].fontSize, 18);

  // Changes for an overlay that has gone, or a state that has gone, are dropped.
  state.removeTextOverlay(second);
  const auto untouched = state.project();
  FontPanelCoordinator::shared().changeFont(picked);
  EXPECT_TRUE(state.project() == untouched);
  {
    AppState shortLived(ui);
    shortLived.presentFontPanel(shortLived.project().textOverlays.front().id);
  }
  FontPanelCoordinator::shared().changeFont(picked);
}
