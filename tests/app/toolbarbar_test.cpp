#include "state/fakeplatformui.h"

#include "app/addfilespanel.h"
#include "app/contentview.h"
#include "app/toolbarbar.h"
#include "app/toolbutton.h"
#include "app/velmoraapp.h"
#include "l10n/languagemanager.h"
#include "theme/thememanager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct ToolbarTest : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};
  ToolbarBar bar{state, LanguageManager::shared(), ThemeManager::shared()};

  ToolButton *tool(ToolbarBar::Tool t) { return bar.tool(t); }

  QList<ToolbarBar::Tool> selectedModes() {
    QList<ToolbarBar::Tool> selected;
    for (auto t : {ToolbarBar::background, ToolbarBar::contents, ToolbarBar::licenses})
      if (tool(t)->isSelected())
        selected.append(t);
    return selected;
  }

  // Answers the next modal Add Files panel with names typed into its file field, or cancels
  // it when there are none.
  void answerPanel(const QString &folder, const QStringList &names) {
    QTimer::singleShot(0, [folder, names] {
      auto *panel = qobject_cast<AddFilesPanel *>(QApplication::activeModalWidget());
      ASSERT_TRUE(panel);
      if (names.isEmpty())
        return panel->reject();
      panel->setDirectory(folder);
      QStringList quoted;
      for (const QString &name : names)
        quoted.append('"' + name + '"');
      panel->findChild<QLineEdit *>("fileNameEdit")->setText(quoted.join(' '));
      panel->accept();
    });
  }
};

} // namespace

TEST_F(ToolbarTest, LabelsAndWidth) {
  EXPECT_EQ(bar.width(), 100);
  QStringList titles;
  for (int t = ToolbarBar::addFiles; t <= ToolbarBar::remove; ++t)
    titles.append(tool(ToolbarBar::Tool(t))->text());
  EXPECT_EQ(titles, (QStringList{"Add Files", "Add Image", "Add Text", "Background", "Contents",
                                 "Licenses", "Remove"}));
  EXPECT_EQ(tool(ToolbarBar::remove)->toolTip(), "Remove");
  EXPECT_EQ(tool(ToolbarBar::remove)->tint(), QColor::fromRgbF(0.86f, 0.22f, 0.20f));
  EXPECT_EQ(tool(ToolbarBar::addFiles)->tint(), ThemeManager::shared().accent());
}

TEST_F(ToolbarTest, ATooShortToolShrinksItsTitleThenItsPadding) {
  ToolButton *t = tool(ToolbarBar::addFiles);
  const QSize full = t->sizeHint();
  const QSize least = t->minimumSizeHint();
  ASSERT_LT(least.height(), full.height());
  const struct {
    int height;
    qreal title;
    int padding;
  } cases[] = {
      {full.height() + 20, 11, 10}, // taller than needed: as designed
      {full.height(), 11, 10},
      {least.height(), 9, 3}, // 0.8 of the title size, and the least padding
      {least.height() - 10, 9, 3},
  };
  for (const auto &c : cases) {
    const ToolButton::Fit fit = t->fit({84, c.height});
    EXPECT_EQ(fit.titleSize, c.title) << c.height;
    EXPECT_EQ(fit.padding, c.padding) << c.height;
  }
  // A little short: a smaller title first, the padding kept.
  const ToolButton::Fit between = t->fit({84, full.height() - 2});
  EXPECT_LT(between.titleSize, 11);
  EXPECT_GE(between.titleSize, 9);
  EXPECT_EQ(between.padding, 10);
}

TEST(ToolColumn, EveryToolFitsAtTheSmallestWindow) {
  FakePlatformUi ui;
  VelmoraApp app(&ui);
  QMainWindow &window = *app.mainWindow();
  window.show();
  QCoreApplication::processEvents(); // the launch sizing
  window.resize(window.minimumSize());
  QCoreApplication::processEvents();
  ASSERT_EQ(app.contentView()->size(), QSize(1040, 640));
  ToolbarBar *column = app.contentView()->toolbar();
  for (int i = ToolbarBar::addFiles; i <= ToolbarBar::remove; ++i) {
    ToolButton *t = column->tool(ToolbarBar::Tool(i));
    EXPECT_GE(t->height(), t->minimumSizeHint().height()) << t->text().toStdString();
    EXPECT_LE(t->geometry().bottom(), column->height()) << t->text().toStdString();
  }
}

TEST_F(ToolbarTest, RemoveIsEnabledExactlyWhenThereIsSomethingToRemove) {
  const DMGProject &p = state.project();
  const std::vector<std::function<void()>> selections = {
      [&] { state.setSelection(p.items.at(0).id); },
      [&] { state.setOverlaySelection(p.overlayImages.at(0).id); },
      [&] { state.setTextSelection(p.textOverlays.at(0).id); },
      [&] {
        state.editProject([](DMGProject &project) {
          project.backgroundKind = BackgroundKind::image;
          project.backgroundImagePath = "/somewhere/picture.png";
        });
      },
  };
  EXPECT_FALSE(tool(ToolbarBar::remove)->isEnabled());
  const DMGProject before = state.project();
  tool(ToolbarBar::remove)->click(); // a disabled tool does nothing
  EXPECT_EQ(state.project(), before);

  for (size_t i = 0; i < selections.size(); ++i) {
    selections[i]();
    EXPECT_TRUE(tool(ToolbarBar::remove)->isEnabled()) << i;
    EXPECT_EQ(tool(ToolbarBar::remove)->isEnabled(), state.canRemoveSelection());
    state.setSelection(std::nullopt);
    state.setOverlaySelection(std::nullopt);
    state.setTextSelection(std::nullopt);
    state.editProject([](DMGProject &project) { project.backgroundImagePath.clear(); });
    EXPECT_FALSE(tool(ToolbarBar::remove)->isEnabled()) << i;
  }

  // Enabled, it removes what the state picks: here the selected text.
  state.setTextSelection(p.textOverlays.at(0).id);
  tool(ToolbarBar::remove)->click();
  EXPECT_TRUE(state.project().textOverlays.isEmpty());
  EXPECT_FALSE(tool(ToolbarBar::remove)->isEnabled());
}

TEST_F(ToolbarTest, DisabledLookIsGreyedAndDoesNotGrowOnHover) {
  const ToolButton::Look look = tool(ToolbarBar::remove)->look();
  EXPECT_EQ(look.iconOpacity, 0.35);
  EXPECT_EQ(look.iconSaturation, 0);
  EXPECT_EQ(look.iconScale, 1.0);
  EXPECT_EQ(look.fill.alpha(), 0);
}

TEST_F(ToolbarTest, ExactlyOneModeToolIsSelected) {
  EXPECT_EQ(selectedModes(), QList{ToolbarBar::contents});
  const std::pair<ToolbarBar::Tool, EditorMode> presses[] = {
      {ToolbarBar::background, EditorMode::background},
      {ToolbarBar::licenses, EditorMode::licenses},
      {ToolbarBar::contents, EditorMode::contents},
      {ToolbarBar::licenses, EditorMode::licenses},
  };
  for (const auto &[pressed, mode] : presses) {
    tool(pressed)->click();
    EXPECT_EQ(state.editorMode(), mode);
    EXPECT_EQ(selectedModes(), QList{pressed});
  }
  // Modes set elsewhere show too.
  state.presentOverlayPicker();
  EXPECT_EQ(selectedModes(), QList{ToolbarBar::background});
  EXPECT_TRUE(state.showArrowPicker());
}

TEST_F(ToolbarTest, ContentsClearsTheOverlaySelectionsAndLicensesKeepsThem) {
  const DMGProject &p = state.project();
  const auto selectAll = [&] {
    state.setSelection(p.items.at(0).id);
    state.setOverlaySelection(p.overlayImages.at(0).id);
    state.setTextSelection(p.textOverlays.at(0).id);
  };
  selectAll();
  tool(ToolbarBar::licenses)->click();
  EXPECT_TRUE(state.selection() && state.overlaySelection() && state.textSelection());
  tool(ToolbarBar::contents)->click();
  EXPECT_TRUE(state.selection());
  EXPECT_FALSE(state.overlaySelection());
  EXPECT_FALSE(state.textSelection());
  tool(ToolbarBar::background)->click();
  EXPECT_EQ(state.inspectorTab(), InspectorTab::layout);
  EXPECT_FALSE(state.selection());
}

TEST_F(ToolbarTest, SelectedFillFollowsTheThemesDarkness) {
  ThemeManager theme;
  const AppTheme stored = theme.theme();
  ToolbarBar themed(state, LanguageManager::shared(), theme);
  theme.setTheme(AppTheme::system);
  EXPECT_NEAR(themed.tool(ToolbarBar::contents)->look().fill.alphaF(), 0.16, 0.01);
  theme.setTheme(AppTheme::midnight);
  EXPECT_NEAR(themed.tool(ToolbarBar::contents)->look().fill.alphaF(), 0.28, 0.01);
  EXPECT_EQ(themed.tool(ToolbarBar::contents)->look().bar, theme.accent());
  theme.setTheme(stored);
}

TEST_F(ToolbarTest, AddFilesAddsFilesAndFoldersInThePanelsOrder) {
  QTemporaryDir dir;
  QFile(dir.filePath("b.txt")).open(QIODevice::WriteOnly);
  QFile(dir.filePath("a.txt")).open(QIODevice::WriteOnly);
  QDir(dir.path()).mkdir("Folder");
  const int before = int(state.project().items.size());

  answerPanel(dir.path(), {});
  tool(ToolbarBar::addFiles)->click();
  EXPECT_EQ(state.project().items.size(), before);
  EXPECT_FALSE(state.isDirty());

  answerPanel(dir.path(), {"b.txt", "Folder", "a.txt"});
  tool(ToolbarBar::addFiles)->click();
  const auto &items = state.project().items;
  ASSERT_EQ(items.size(), before + 3);
  EXPECT_EQ(items[before].displayName, "b.txt");
  EXPECT_EQ(items[before + 1].displayName, "Folder");
  EXPECT_EQ(items[before + 1].sourcePath, dir.filePath("Folder"));
  EXPECT_EQ(items[before + 2].displayName, "a.txt");
  EXPECT_TRUE(state.isDirty());
}

TEST_F(ToolbarTest, AFolderTypedIntoTheAddFilesPanelIsEntered) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("Folder/Inner");
  QFile(dir.filePath("Folder/x.txt")).open(QIODevice::WriteOnly);
  const int before = int(state.project().items.size());
  QTimer::singleShot(0, [&] {
    auto *panel = qobject_cast<AddFilesPanel *>(QApplication::activeModalWidget());
    ASSERT_TRUE(panel);
    auto *name = panel->findChild<QLineEdit *>("fileNameEdit");
    // Typed, then Return; the completion list would take the keys while it shows.
    const auto type = [name](const QString &text) {
      const auto hideList = [name] {
        if (QCompleter *completer = name->completer())
          completer->popup()->hide();
      };
      hideList();
      QTest::keyClicks(name, text);
      hideList();
      QTest::keyClick(name, Qt::Key_Return);
    };
    // Typing waits for the folder's list, whose arrival would reset the field.
    const auto show = [panel](const QString &folder) {
      panel->setDirectory(folder);
      auto *list = panel->findChild<QAbstractItemView *>("listView");
      EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) > 0; }));
    };
    show(dir.path());
    // A name relative to the folder shown, then a whole path.
    for (const QString &typed : {QString("Folder"), dir.filePath("Folder/Inner")}) {
      type(typed);
      EXPECT_TRUE(panel->isVisible());
      EXPECT_EQ(panel->directory().absolutePath(),
                QDir(typed).isAbsolute() ? typed : dir.filePath(typed));
      EXPECT_EQ(name->text(), "");
    }
    // Several typed names are taken, a folder among them too.
    show(dir.filePath("Folder"));
    type("\"x.txt\" \"Inner\"");
    EXPECT_FALSE(panel->isVisible());
    if (panel->isVisible())
      panel->reject(); // no wait for ever
  });
  tool(ToolbarBar::addFiles)->click();
  const auto &items = state.project().items;
  ASSERT_EQ(items.size(), before + 2);
  EXPECT_EQ(items[before].sourcePath, dir.filePath("Folder/x.txt"));
  EXPECT_EQ(items[before + 1].sourcePath, dir.filePath("Folder/Inner"));
}
