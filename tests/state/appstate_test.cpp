#include "fakeplatformui.h"

#include "render/builtinarrowlibrary.h"

#include <gtest/gtest.h>

using Field = AppState::Field;

namespace {

struct AppStateTest : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};
};

} // namespace

TEST_F(AppStateTest, StartsWithTheStarterProjectAndNothingElse) {
  EXPECT_EQ(state.project().volumeName, "My App");
  EXPECT_EQ(state.project().items.size(), DMGProject::starter(std::nullopt).items.size());
  // The default arrow shows the built-in library's picture.
  ASSERT_EQ(state.project().overlayImages.size(), 1);
  EXPECT_EQ(state.project().overlayImages[0].sourcePath, BuiltInArrowLibrary::defaultArrowPath());
  EXPECT_FALSE(state.selection());
  EXPECT_FALSE(state.overlaySelection());
  EXPECT_FALSE(state.textSelection());
  EXPECT_EQ(state.editorMode(), EditorMode::contents);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::layout);
  EXPECT_FALSE(state.isDirty());
  EXPECT_FALSE(state.isBuilding());
  EXPECT_TRUE(state.buildLog().isEmpty());
  EXPECT_FALSE(state.lastOutputURL());
  EXPECT_FALSE(state.buildError());
  EXPECT_FALSE(state.showArrowPicker());
  EXPECT_EQ(state.documentName(), "Untitled.velmora");
}

TEST_F(AppStateTest, EveryWriteNotifiesAlsoWhenUnchangedAndReadsDoNot) {
  ChangeRecorder changes(state);
  state.setInspectorTab(InspectorTab::layout);
  state.setEditorMode(EditorMode::contents);
  state.markDirty();
  state.markDirty();
  state.editProject([](DMGProject &p) { p.windowWidth = 700; });
  (void)state.project();
  (void)state.selectedItem();
  (void)state.canRemoveSelection();
  EXPECT_EQ(changes.fields, (std::vector<Field>{Field::inspectorTab, Field::editorMode,
                                                Field::isDirty, Field::isDirty, Field::project}));
  state.setInspectorTab(InspectorTab(42));
  EXPECT_EQ(state.inspectorTab(), InspectorTab(42));
}

TEST_F(AppStateTest, SelectionRules) {
  const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
  ChangeRecorder changes(state);

  state.setSelection(a);
  state.setTextSelection(c);
  changes.fields.clear();
  // Identifiers that name nothing still select.
  state.selectOverlay(b);
  EXPECT_EQ(changes.fields,
            (std::vector<Field>{Field::overlaySelection, Field::selection, Field::textSelection,
                                Field::editorMode, Field::inspectorTab}));
  EXPECT_EQ(state.overlaySelection(), b);
  EXPECT_FALSE(state.selection());
  EXPECT_FALSE(state.textSelection());
  EXPECT_EQ(state.editorMode(), EditorMode::background);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::arrange);

  state.setEditorMode(EditorMode::licenses);
  state.setInspectorTab(InspectorTab::volume);
  state.selectItem(a);
  EXPECT_EQ(state.selection(), a);
  EXPECT_FALSE(state.overlaySelection());
  EXPECT_EQ(state.editorMode(), EditorMode::licenses);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::volume);

  state.selectTextOverlay(c);
  EXPECT_EQ(state.textSelection(), c);
  EXPECT_FALSE(state.selection());
  EXPECT_EQ(state.editorMode(), EditorMode::background);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::arrange);

  // None clears only its own kind.
  state.setSelection(a);
  state.setOverlaySelection(b);
  state.setInspectorTab(InspectorTab::fileInfo);
  changes.fields.clear();
  state.selectItem(std::nullopt);
  state.selectOverlay(std::nullopt);
  EXPECT_EQ(changes.fields, (std::vector<Field>{Field::selection, Field::overlaySelection}));
  EXPECT_EQ(state.textSelection(), c);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::fileInfo);
  state.selectTextOverlay(std::nullopt);
  EXPECT_FALSE(state.textSelection());
  EXPECT_FALSE(state.isDirty());
}

TEST_F(AppStateTest, DocumentNameAndDerivedSelections) {
  state.setSelection(state.project().items.front().id);
  ASSERT_TRUE(state.selectedItem());
  EXPECT_EQ(state.selectedItem()->displayName, "Applications");
  state.setTextSelection(state.project().textOverlays.front().id);
  EXPECT_EQ(state.selectedTextOverlay()->text, "Drag and Drop to install");
  state.setOverlaySelection(QUuid::createUuid());
  EXPECT_FALSE(state.selectedOverlay());
}

TEST_F(AppStateTest, BackgroundImageAndRemovability) {
  struct Case {
    BackgroundKind kind;
    QString path;
    bool expected;
  };
  const Case cases[] = {{BackgroundKind::image, "", false},
                        {BackgroundKind::image, " ", true},
                        {BackgroundKind::image, "/no/such.png", true},
                        {BackgroundKind::gradient, "/left/over.png", false},
                        {BackgroundKind::color, "/left/over.png", false}};
  for (const auto &c : cases) {
    state.editProject([&](DMGProject &p) {
      p.backgroundKind = c.kind;
      p.backgroundImagePath = c.path;
    });
    EXPECT_EQ(state.hasBackgroundImage(), c.expected) << c.path.toStdString();
    EXPECT_EQ(state.canRemoveSelection(), c.expected);
  }
  // A selection counts even when its record is gone.
  state.setTextSelection(QUuid::createUuid());
  EXPECT_TRUE(state.canRemoveSelection());
}

TEST_F(AppStateTest, BindingsFollowTheIdentifierAndMarkDirty) {
  EXPECT_FALSE(state.binding(QUuid::createUuid()));
  EXPECT_FALSE(state.overlayBinding(QUuid::createUuid()));
  EXPECT_FALSE(state.textOverlayBinding(QUuid::createUuid()));

  const auto link = state.project().items.front();
  const auto binding = state.binding(link.id);
  ASSERT_TRUE(binding);
  ChangeRecorder changes(state);
  binding->set(binding->get());
  EXPECT_EQ(changes.fields, (std::vector<Field>{Field::project, Field::isDirty}));
  EXPECT_TRUE(state.isDirty());

  // The binding keeps the identifier, not the position.
  DMGItem file = link;
  file.id = QUuid::createUuid();
  file.displayName = "Front";
  state.editProject([&](DMGProject &p) { p.items.insert(p.items.begin(), file); });
  auto moved = binding->get();
  EXPECT_EQ(moved.displayName, "Applications");
  moved.x = 12;
  binding->set(moved);
  EXPECT_EQ(state.project().items[1].x, 12);
  EXPECT_EQ(state.project().items[0].x, link.x);
}

TEST_F(AppStateTest, BindingsOfVanishedRecordsReadPlaceholdersAndIgnoreWrites) {
  const auto item = state.binding(state.project().items.front().id);
  const auto text = state.textOverlayBinding(state.project().textOverlays.front().id);
  state.editProject([](DMGProject &p) {
    p.items.clear();
    p.textOverlays.clear();
  });
  const auto blank = item->get();
  EXPECT_TRUE(blank.displayName.isEmpty());
  EXPECT_EQ(blank.x, 0);
  EXPECT_NE(blank.id, item->get().id);
  EXPECT_EQ(text->get().identifier, "textObject1");

  ChangeRecorder changes(state);
  item->set(blank);
  text->set(text->get());
  EXPECT_TRUE(changes.fields.empty());
  EXPECT_FALSE(state.isDirty());
  EXPECT_TRUE(state.project().items.empty());

  if (!state.project().overlayImages.empty()) {
    const auto overlay = state.overlayBinding(state.project().overlayImages.front().id);
    state.editProject([](DMGProject &p) { p.overlayImages.clear(); });
    EXPECT_EQ(overlay->get().width, 1);
    EXPECT_EQ(overlay->get().originalWidth, 0);
    EXPECT_FALSE(overlay->get().builtInArrowID);
  }
}

TEST_F(AppStateTest, BoundsCommitsStoreTheRectangleUnchanged) {
  ChangeRecorder changes(state);
  state.commitTextOverlayBounds(QUuid::createUuid(), QRectF(1, 2, 3, 4));
  state.commitOverlayBounds(QUuid::createUuid(), QRectF(1, 2, 3, 4));
  EXPECT_TRUE(changes.fields.empty());
  EXPECT_FALSE(state.isDirty());

  const auto id = state.project().textOverlays.front().id;
  state.commitTextOverlayBounds(id, QRectF(-40, 900, 25.5, 10));
  EXPECT_EQ(changes.fields, (std::vector<Field>{Field::project, Field::isDirty}));
  EXPECT_EQ(state.project().textOverlays.front().bounds(), QRectF(-40, 900, 25.5, 10));
}
