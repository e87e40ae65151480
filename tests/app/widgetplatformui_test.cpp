#include "app/widgetplatformui.h"
#include "render/textoverlayfont.h"
#include "state/appstate.h"
#include "state/fontpanelcoordinator.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QListView>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The dialog's list of that column (0 family, 1 style, 2 size).
QListView *column(QFontDialog *dialog, int index) {
  const auto lists = dialog->findChildren<QListView *>();
  return index < lists.size() ? lists[index] : nullptr;
}

// Picks the row showing text in the list, as a click would.
bool pick(QListView *list, const QString &text) {
  if (!list)
    return false;
  const auto rows =
      list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
  if (rows.isEmpty())
    return false;
  list->setCurrentIndex(rows.first());
  return true;
}

} // namespace

TEST(WidgetPlatformUi, FontPanelReportsOnlyTheUsersChanges) {
  WidgetPlatformUi ui;
  std::vector<QFont> changes;
  const QString family = "DejaVu Sans";
  QFont preset(family);
  preset.setPointSizeF(24);
  FontPanelCoordinator::shared().present(ui, preset,
                                         [&](const QFont &font) { changes.push_back(font); });
  ASSERT_TRUE(ui.fontDialog());
  EXPECT_TRUE(ui.fontDialog()->isVisible());
  // Presetting the font is no change, although the dialog reports one, and the dialog shows
  // the upright face rather than the family's first style.
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(ui.fontDialog()->currentFont().italic());
  EXPECT_EQ(ui.fontDialog()->currentFont().weight(), QFont::Normal);

  QFont bigger = ui.fontDialog()->currentFont();
  bigger.setPointSizeF(36);
  ui.fontDialog()->setCurrentFont(bigger);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].family(), preset.family());
  EXPECT_EQ(changes[0].pointSizeF(), 36);

  QFont bold(family);
  bold.setPointSizeF(36);
  bold.setBold(true);
  ui.fontDialog()->setCurrentFont(bold);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[1].bold());
  EXPECT_EQ(changes[1].pointSizeF(), 36);
  EXPECT_EQ(FontPanelCoordinator::shared().currentFont(), changes[1]);

  // Presenting again replaces the callback.
  std::vector<QFont> later;
  FontPanelCoordinator::shared().present(ui, preset, [&](const QFont &f) { later.push_back(f); });
  ui.fontDialog()->setCurrentFont(bigger);
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(later.size(), 1u);
  FontPanelCoordinator::shared().present(ui, preset, {});
}

TEST(WidgetPlatformUi, FontPanelPreviewWritesTheFaceIntoTheOverlay) {
  WidgetPlatformUi ui;
  AppState state(ui);
  const QUuid id = state.project().textOverlays.front().id;
  const auto overlay = [&] { return state.project().textOverlays.front(); };
  state.presentFontPanel(id);
  QFontDialog *dialog = ui.fontDialog();
  ASSERT_TRUE(dialog);
  // The starter font is not installed: the panel opens on the face drawn in its place.
  EXPECT_EQ(dialog->currentFont().family(), "DejaVu Sans");
  EXPECT_EQ(dialog->currentFont().styleName(), "Book");
  EXPECT_FALSE(state.isDirty());

  const struct {
    int column;
    const char *row;
    const char *stored;
    const char *shown;
  } steps[] = {
      {1, "Bold", "DejaVuSans-Bold", "DejaVu Sans Bold - 12 pt"},
      {2, "36", "DejaVuSans-Bold", "DejaVu Sans Bold - 36 pt"},
      {1, "Oblique", "DejaVuSans-Oblique", "DejaVu Sans Oblique - 36 pt"},
      {0, "DejaVu Sans Mono", "DejaVuSansMono-Oblique", "DejaVu Sans Mono Oblique - 36 pt"},
      {1, "Book", "DejaVuSansMono", "DejaVu Sans Mono - 36 pt"},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.row);
    ASSERT_TRUE(pick(column(dialog, step.column), step.row));
    EXPECT_EQ(overlay().fontName, step.stored);
    EXPECT_EQ(TextOverlayFont::displayName(overlay()), step.shown);
    EXPECT_TRUE(state.isDirty());
  }
  EXPECT_EQ(overlay().fontSize, 36);
  FontPanelCoordinator::shared().present(ui, QFont(), {});
}

// Seen without a window manager too: the message is inside the panel, above the file list.
TEST(WidgetPlatformUi, FilePanelsShowTheirMessageInside) {
  WidgetPlatformUi ui;
  FilePanelOptions options;
  options.message = "Choose a background image for the DMG window";
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    const auto close = qScopeGuard([dialog] { dialog->reject(); });
    EXPECT_EQ(dialog->windowTitle(), options.message);
    auto *label = dialog->findChild<QLabel *>("panelMessage");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), options.message);
    EXPECT_TRUE(label->isVisible());
    const auto *files = dialog->findChild<QAbstractItemView *>("listView");
    ASSERT_TRUE(files);
    EXPECT_LT(label->mapTo(dialog, QPoint(0, label->height())).y(),
              files->mapTo(dialog, QPoint()).y());
    checked = true;
  });
  EXPECT_EQ(ui.chooseFileToOpen(options), std::nullopt);
  EXPECT_TRUE(checked);
}
