#include "blockingbuild.h"
#include "state/fakeplatformui.h"

#include "app/appmenubar.h"
#include "app/buildsheet.h"
#include "app/contentview.h"
#include "app/toolbarbar.h"
#include "app/windowprefs.h"
#include "canvas/arrowpickersheet.h"
#include "canvas/canvasview.h"
#include "canvas/licenseeditorview.h"
#include "l10n/languagemanager.h"
#include "theme/thememanager.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
  // Not modal, so the menus stay live; the content is shielded instead.
  EXPECT_EQ(view.buildSheet()->windowModality(), Qt::NonModal);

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

namespace {

// The content in a main window with its menu bar, a build sheet over it and a build running;
// the save panel hands the focus back to the main window, as a real one does.
struct UnderTheBuildSheet : ::testing::Test {
  QTemporaryDir dir;
  struct : FakePlatformUi {
    QWidget *window = nullptr;
    std::optional<QString> chooseFileToSave(const FilePanelOptions &options) override {
      window->activateWindow();
      return FakePlatformUi::chooseFileToSave(options);
    }
  } ui;
  BlockingBuild build;
  AppState state{ui, build.runner({"working"})};
  BlockingBuild::Guard release{build};
  QMainWindow window;
  AppMenuBar menus{*window.menuBar(), state, LanguageManager::shared()};
  ContentView *view = new ContentView(state, ThemeManager::shared(), LanguageManager::shared());

  UnderTheBuildSheet() {
    QSettings().setValue(WindowPrefs::openMaximizedKey, false);
    ui.window = &window;
    window.setCentralWidget(view);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    ui.fileAnswers.push_back(dir.filePath("out.dmg"));
    view->build();
    EXPECT_TRUE(state.isBuilding());
  }
  ~UnderTheBuildSheet() override { QSettings().remove(WindowPrefs::openMaximizedKey); }

  QPoint inWindow(QWidget *widget, QPoint at) const { return widget->mapTo(&window, at); }
};

} // namespace

TEST_F(UnderTheBuildSheet, MenusAndShortcutsStayLive) {
  BuildSheet *sheet = view->buildSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));

  QTest::keyClick(sheet, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(ui.openPanels.size(), 1u);

  QMenuBar *bar = window.menuBar();
  QAction *file = bar->actions().at(1);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    inWindow(bar, bar->actionGeometry(file).center()));
  ASSERT_TRUE(file->menu());
  EXPECT_TRUE(QTest::qWaitFor([&] { return file->menu()->isVisible(); }));
  file->menu()->hide();
  EXPECT_TRUE(state.isBuilding());
}

TEST_F(UnderTheBuildSheet, TheContentTakesNoInputAndAPressRaisesTheSheet) {
  BuildSheet *sheet = view->buildSheet();
  ASSERT_TRUE(sheet);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // A press on the Add Files tool opens no panel and brings the sheet back.
  QWidget *tools = view->toolbar();
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inWindow(tools, {50, 40}));
  EXPECT_TRUE(ui.openPanels.empty());
  EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Keys go no further than the shield, and bring the sheet back too.
  state.setSelection(state.project().items.at(0).id);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_FALSE(state.project().items.empty());
  EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
}

TEST_F(UnderTheBuildSheet, ReturnClosesTheFinishedSheet) {
  BuildSheet *sheet = view->buildSheet();
  ASSERT_TRUE(sheet);
  // The sheet has the focus back from the save panel.
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(view->showBuildSheet()); // not while building
  build.succeed();
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(view->showBuildSheet());
}

// A menu used during the build, left in keyboard navigation by Escape (where Return opens
// File with New Project first) or still open: the finished sheet takes the keyboard back.
TEST_F(UnderTheBuildSheet, TheFinishedSheetTakesTheKeyboardBackFromAMenu) {
  for (const bool escaped : {true, false}) {
    if (!state.isBuilding()) {
      ui.fileAnswers.push_back(dir.filePath("again.dmg"));
      view->build();
      ASSERT_TRUE(state.isBuilding());
    }
    BuildSheet *sheet = view->buildSheet();
    ASSERT_TRUE(sheet);
    QMenuBar *bar = window.menuBar();
    QAction *file = bar->actions().at(1);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      inWindow(bar, bar->actionGeometry(file).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->menu()->isVisible(); }));
    if (escaped) {
      QTest::keyClick(file->menu(), Qt::Key_Escape);
      ASSERT_FALSE(file->menu()->isVisible());
      ASSERT_EQ(QApplication::focusWidget(), bar);
    }
    // What a New Project would reset.
    state.editProject([](DMGProject &p) { p.volumeName = QStringLiteral("Kept"); });
    build.succeed();
    ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
    EXPECT_FALSE(file->menu()->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
    EXPECT_EQ(QApplication::focusWidget(), sheet->closeButton());
    EXPECT_NE(window.focusWidget(), bar);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(view->showBuildSheet());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(state.project().volumeName, "Kept");
    build.shared->release = false;
  }
}

TEST_F(UnderTheBuildSheet, QuitEndsTheApplication) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(view->buildSheet()));
  QTimer::singleShot(0,
                     [&] { QTest::keyClick(view->buildSheet(), Qt::Key_Q, Qt::ControlModifier); });
  // The fallback ends with the test: fired later, it would end every event loop after it.
  const QObject fallback;
  QTimer::singleShot(5000, &fallback, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0);
}
