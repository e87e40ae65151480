#include "inspectorfixture.h"

#include "inspector/buildbutton.h"
#include "inspector/tabbutton.h"
#include "inspector/tabcolumn.h"

#include <QDir>
#include <QLabel>

#include <atomic>

using Field = AppState::Field;

namespace {

// The first label with a text (a picture's label has none).
QString firstLabel(const FormView *form) {
  for (const QLabel *label : form->findChildren<QLabel *>())
    if (!label->text().isEmpty())
      return label->text();
  return {};
}

std::vector<bool> selectedButtons(const InspectorView &view) {
  std::vector<bool> selected;
  for (TabButton *button : view.tabColumn()->tabButtons())
    selected.push_back(button->isSelected());
  return selected;
}

} // namespace

TEST_F(InspectorTest, TabsInOrderWithTheirTextsAndColours) {
  const auto buttons = view->tabColumn()->tabButtons();
  ASSERT_EQ(buttons.size(), 5);
  const char *titles[] = {"Layout", "Volume", "File Info", "Arrange", "Text"};
  const QColor colours[] = {
      QColor::fromRgbF(0.2f, 0.52f, 0.96f), QColor::fromRgbF(0.6f, 0.35f, 0.92f),
      QColor::fromRgbF(0.95f, 0.55f, 0.14f), QColor::fromRgbF(0.18f, 0.7f, 0.42f),
      QColor::fromRgbF(0.93f, 0.32f, 0.55f)};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(buttons[i]->tab().title, titles[i]);
    EXPECT_EQ(buttons[i]->toolTip(), buttons[i]->tab().help);
    EXPECT_EQ(buttons[i]->tab().color, colours[i]);
  }
  EXPECT_EQ(buttons[2]->toolTip(), "Selected file’s name, type & details");
  EXPECT_EQ(view->tabColumn()->width(), 96);
  EXPECT_EQ(view->tabColumn()->buildButton()->toolTip(), "Build");
}

TEST_F(InspectorTest, TheEditorStatesTabChoosesTheForm) {
  struct Case {
    int tab;
    InspectorTab shown;
    const char *title;
    std::vector<bool> selected;
  };
  const Case cases[] = {
      {1, InspectorTab::volume, "VOLUME NAME", {false, true, false, false, false}},
      {2, InspectorTab::fileInfo, "DISK IMAGE", {false, false, true, false, false}},
      {3, InspectorTab::arrange, "No item selected", {false, false, false, true, false}},
      {4, InspectorTab::text, "ICON LABELS", {false, false, false, false, true}},
      {5, InspectorTab::text, "ICON LABELS", {false, false, false, false, false}},
      {-1, InspectorTab::text, "ICON LABELS", {false, false, false, false, false}},
      {0, InspectorTab::layout, "WINDOW SIZE", {true, false, false, false, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tab);
    state.setInspectorTab(InspectorTab(c.tab));
    settle();
    EXPECT_EQ(view->shownTab(), c.shown);
    EXPECT_EQ(firstLabel(view->form()), c.title);
    EXPECT_EQ(selectedButtons(*view), c.selected);
  }
}

TEST_F(InspectorTest, TabButtonsSetTheTabAndNothingElse) {
  const auto buttons = view->tabColumn()->tabButtons();
  buttons[3]->click();
  EXPECT_EQ(state.inspectorTab(), InspectorTab::arrange);
  ChangeRecorder changes(state);
  view->tabColumn()->tabButtons()[3]->click();
  EXPECT_EQ(changes.fields, std::vector<Field>{Field::inspectorTab});
  EXPECT_EQ(state.inspectorTab(), InspectorTab::arrange);
  EXPECT_FALSE(state.isDirty());
}

TEST_F(InspectorTest, BuildButtonRunsTheActionAndRestsWhileBuilding) {
  BuildButton *build = view->tabColumn()->buildButton();
  build->click();
  EXPECT_EQ(builds, 1);
  build->setHovering(true);
  EXPECT_TRUE(build->isLit());

  std::atomic<bool> release = false;
  AppState building(ui, [&](const DMGProject &, const QUrl &, const AppState::LogFunction &) {
    while (!release)
      QThread::msleep(1);
  });
  InspectorView column(building, theme, LanguageManager::shared(), [this] { ++builds; });
  ui.fileAnswers.push_back(QDir::temp().filePath("inspector-test.dmg"));
  building.build();
  ASSERT_TRUE(building.isBuilding());
  BuildButton *busy = column.tabColumn()->buildButton();
  EXPECT_FALSE(busy->isEnabled());
  busy->setHovering(true);
  EXPECT_FALSE(busy->isLit());
  busy->click();
  EXPECT_EQ(builds, 1);
  release = true;
  ASSERT_TRUE(waitFor([&] { return !building.isBuilding(); }));
  EXPECT_TRUE(busy->isEnabled());
  EXPECT_TRUE(busy->isLit());
}

TEST_F(InspectorTest, LanguageAndThemeGiveTheColumnItsIdentity) {
  EXPECT_EQ(view->identity(), "en-Default");
  state.setInspectorTab(InspectorTab::fileInfo);
  TabColumn *before = view->tabColumn();
  theme.setTheme(AppTheme::midnight);
  settle();
  EXPECT_EQ(view->identity(), "en-Midnight Blue");
  EXPECT_NE(view->tabColumn(), before);
  EXPECT_EQ(view->shownTab(), InspectorTab::fileInfo);
  EXPECT_EQ(selectedButtons(*view), (std::vector<bool>{false, false, true, false, false}));
  LanguageManager::shared().setCode("system");
  EXPECT_EQ(view->identity(), "system-Midnight Blue");
}
