#include "blockingbuild.h"
#include "state/fakeplatformui.h"

#include "app/buildsheet.h"
#include "app/contentview.h"
#include "app/toolbarbar.h"
#include "app/windowprefs.h"
#include "canvas/arrowpickersheet.h"
#include "canvas/canvasview.h"
#include "canvas/licenseeditorview.h"
#include "l10n/languagemanager.h"
#include "theme/thememanager.h"

#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Notes, when the save panel comes up, whether the build sheet was already shown.
struct PanelWatchingUi : FakePlatformUi {
  std::function<bool()> sheetShown;
  std::vector<bool> sheetShownAtPanel;
  std::optional<QString> chooseFileToSave(const FilePanelOptions &options) override {
    sheetShownAtPanel.push_back(sheetShown && sheetShown());
    return FakePlatformUi::chooseFileToSave(options);
  }
};

struct ContentViewTest : ::testing::Test {
  QTemporaryDir dir;
  PanelWatchingUi ui;
  BlockingBuild build;
  AppState state{ui, build.runner({"working"})};
  BlockingBuild::Guard release{build};
  ContentView view{state, ThemeManager::shared(), LanguageManager::shared()};

  ContentViewTest() {
    ui.sheetShown = [this] { return view.buildSheet() && view.buildSheet()->isVisible(); };
    // The window configurator gives the window the default size rather than the screen.
    QSettings().setValue(WindowPrefs::openMaximizedKey, false);
    view.resize(1180, 760);
    view.show();
    QCoreApplication::processEvents();
  }
  ~ContentViewTest() override { QSettings().remove(WindowPrefs::openMaximizedKey); }
};

} // namespace

TEST_F(ContentViewTest, ColumnsAndTitle) {
  EXPECT_EQ(view.toolbar()->width(), 100);
  EXPECT_EQ(view.inspector()->width(), ContentView::inspectorWidth);
  EXPECT_TRUE(qobject_cast<CanvasView *>(view.editor()));
  EXPECT_EQ(view.editor()->width(), 1180 - 100 - 1 - 400);
  EXPECT_EQ(view.windowTitle(), "Untitled.velmora");
  EXPECT_EQ(view.identity(), "main-" + ThemeManager::shared().theme().rawValue());

  ui.fileAnswers.push_back(dir.filePath("Design.velmora"));
  state.saveAs();
  EXPECT_EQ(view.windowTitle(), "Design.velmora");
}

TEST_F(ContentViewTest, LicencesModeSwapsTheEditorInPlace) {
  QWidget *canvas = view.editor();
  state.setEditorMode(EditorMode::background);
  EXPECT_EQ(view.editor(), canvas); // still the canvas
  state.setEditorMode(EditorMode::licenses);
  EXPECT_TRUE(qobject_cast<LicenseEditorView *>(view.editor()));
  QCoreApplication::processEvents();
  EXPECT_EQ(view.inspector()->width(), ContentView::inspectorWidth);
  EXPECT_EQ(view.toolbar()->width(), 100);
  EXPECT_EQ(view.toolbar()->x(), 0);
  state.setEditorMode(EditorMode::contents);
  auto *fresh = qobject_cast<CanvasView *>(view.editor());
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->zoom()); // a new canvas starts in fit mode
}

TEST_F(ContentViewTest, TheBuildActionShowsTheSheetBeforeThePanel) {
  view.build(); // cancelled
  ASSERT_EQ(ui.sheetShownAtPanel, std::vector<bool>{true});
  ASSERT_TRUE(view.buildSheet());
  EXPECT_TRUE(view.buildSheet()->isVisible());
  EXPECT_EQ(view.buildSheet()->currentStatus(), BuildSheet::Status::idle);
  EXPECT_EQ(view.buildSheet()->windowModality(), Qt::WindowModal);

  // Confirmed with the sheet already up.
  ui.fileAnswers.push_back(dir.filePath("out.dmg"));
  view.build();
  EXPECT_EQ(ui.sheetShownAtPanel, (std::vector<bool>{true, true}));
  EXPECT_EQ(view.buildSheet()->currentStatus(), BuildSheet::Status::building);
  build.succeed();
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  // The end of the build leaves the sheet up with its result.
  ASSERT_TRUE(view.buildSheet());
  EXPECT_EQ(view.buildSheet()->currentStatus(), BuildSheet::Status::ready);
  view.buildSheet()->closeButton()->click();
  EXPECT_FALSE(view.showBuildSheet());
}

TEST_F(ContentViewTest, TheBuildCommandShowsTheSheetOnceTheBuildStarts) {
  state.build(); // cancelled
  EXPECT_EQ(ui.sheetShownAtPanel, std::vector<bool>{false});
  EXPECT_FALSE(view.showBuildSheet());
  ui.fileAnswers.push_back(dir.filePath("out.dmg"));
  state.build();
  EXPECT_EQ(ui.sheetShownAtPanel, (std::vector<bool>{false, false}));
  ASSERT_TRUE(view.buildSheet());
  EXPECT_TRUE(view.buildSheet()->isVisible());
  EXPECT_EQ(view.buildSheet()->currentStatus(), BuildSheet::Status::building);
  build.succeed();
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
}

TEST_F(ContentViewTest, TheArrowPickerFollowsTheStatesFlag) {
  state.presentOverlayPicker();
  ASSERT_TRUE(view.arrowPicker());
  EXPECT_TRUE(view.arrowPicker()->isVisible());
  EXPECT_EQ(view.arrowPicker()->windowModality(), Qt::WindowModal);
  view.arrowPicker()->cancelButton()->click();
  EXPECT_FALSE(state.showArrowPicker());
  EXPECT_FALSE(view.arrowPicker());
  // And the flag closes it.
  state.setShowArrowPicker(true);
  ASSERT_TRUE(view.arrowPicker());
  state.setShowArrowPicker(false);
  EXPECT_FALSE(view.arrowPicker());
}

TEST(ContentViewShow, MigratesLegacyCoordinatesWithoutMarkingDirty) {
  FakePlatformUi ui;
  AppState state(ui);
  state.editProject([](DMGProject &p) { p.iconUsesTopLeftCoords = true; });
  const double x = state.project().items.at(0).x;
  ContentView view(state, ThemeManager::shared(), LanguageManager::shared());
  EXPECT_TRUE(state.project().iconUsesTopLeftCoords); // not before it is shown
  view.show();
  EXPECT_FALSE(state.project().iconUsesTopLeftCoords);
  EXPECT_GT(state.project().items.at(0).x, x);
  EXPECT_FALSE(state.isDirty());
}
