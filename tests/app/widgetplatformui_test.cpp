#include "app/widgetplatformui.h"
#include "state/fontpanelcoordinator.h"

#include <QFontDatabase>
#include <QFontDialog>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An installed family that has a bold face.
QString familyWithBold() {
  for (const auto &family : QFontDatabase::families()) {
    if (QFontDatabase::styles(family).contains("Bold"))
      return family;
  }
  return QString();
}

} // namespace

TEST(WidgetPlatformUi, FontPanelReportsOnlyTheUsersChanges) {
  WidgetPlatformUi ui;
  std::vector<QFont> changes;
  const QString family = familyWithBold();
  ASSERT_FALSE(family.isEmpty());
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
