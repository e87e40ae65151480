#include "builder/finderlayoutscript.h"

#include "model/dmgproject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

DMGItem item(const QString &name, double x, double y, bool hidden = false) {
  DMGItem item;
  item.sourcePath = QStringLiteral("/src/") + name;
  item.displayName = name;
  item.x = x;
  item.y = y;
  item.hidden = hidden;
  return item;
}

} // namespace

TEST(FinderLayoutScriptTest, WritesTheWholeScript) {
  DMGProject project;
  project.windowLeft = 200;
  project.windowTop = 120;
  project.windowWidth = 600;
  project.windowHeight = 360;
  project.iconSize = 80.7;
  project.textSize = 12;
  project.items = {item("Demo.app", 169.9, -0.5), item("Secret", 10, 10, true),
                   DMGItem::applicationsLink({450, 166})};
  const QString script =
      FinderLayoutScript::text(project, QStringLiteral("/run/user/1/velmora/Volumes/My App 1"),
                               QStringLiteral("background.tiff"));
  EXPECT_EQ(script.toStdString(),
            "tell application \"Finder\"\n"
            "    tell disk \"My App 1\"\n"
            "        open\n"
            "        set current view of container window to icon view\n"
            "        set toolbar visible of container window to false\n"
            "        set statusbar visible of container window to false\n"
            "        set sidebar width of container window to 0\n"
            "        set the bounds of container window to {200, 120, 800, 480}\n"
            "        set theViewOptions to the icon view options of container window\n"
            "        set arrangement of theViewOptions to not arranged\n"
            "        set icon size of theViewOptions to 80\n"
            "        set text size of theViewOptions to 12\n"
            "        set label position of theViewOptions to bottom\n"
            "        set shows icon preview of theViewOptions to false\n"
            "        set shows item info of theViewOptions to false\n"
            "        set background picture of theViewOptions to file "
            "\".background:background.tiff\"\n"
            "        set position of item \"Demo.app\" of container window to {169, 0}\n"
            "        set position of item \"Applications\" of container window to {450, 166}\n"
            "        close\n"
            "        open\n"
            "        update without registering applications\n"
            "        delay 1\n"
            "    end tell\n"
            "end tell");
}

TEST(FinderLayoutScriptTest, OptionsAndNamesAreWrittenLiterally) {
  DMGProject project;
  project.showSidebar = true;
  project.labelOnBottom = false;
  project.showIconPreview = true;
  project.showItemInfo = true;
  project.items = {item("Say \"hi\" \\ %1 %2.app", 1, 2)};
  const QString script =
      FinderLayoutScript::text(project, QStringLiteral("/V/Volumes/Disk \"A\\B\""), std::nullopt);
  EXPECT_TRUE(script.contains("    tell disk \"Disk \\\"A\\\\B\\\"\"\n"));
  EXPECT_TRUE(script.contains("set sidebar width of container window to 180\n"));
  EXPECT_TRUE(script.contains("set label position of theViewOptions to right\n"));
  EXPECT_TRUE(script.contains("set shows icon preview of theViewOptions to true\n"));
  EXPECT_TRUE(script.contains("set shows item info of theViewOptions to true\n"));
  EXPECT_TRUE(script.contains(
      "set position of item \"Say \\\"hi\\\" \\\\ %1 %2.app\" of container window to {1, 2}\n"));
  EXPECT_FALSE(script.contains("background picture"));
}

TEST(FinderLayoutScriptTest, NumbersAreClampedAndTruncated) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FinderLayoutScript::number(80.7), 80);
  EXPECT_EQ(FinderLayoutScript::number(-0.5), 0);
  EXPECT_EQ(FinderLayoutScript::number(-7.9), -7);
  EXPECT_EQ(FinderLayoutScript::number(std::nan("")), 0);
  EXPECT_EQ(FinderLayoutScript::number(inf), 2147483647);
  EXPECT_EQ(FinderLayoutScript::number(-inf), -2147483648LL);
  EXPECT_EQ(FinderLayoutScript::number(1e12), 2147483647);

  DMGProject project;
  project.windowLeft = 1e12;
  project.windowWidth = 1e12;
  project.windowTop = -inf;
  project.windowHeight = -1e12;
  const QString script = FinderLayoutScript::text(project, "/V/Volumes/X", std::nullopt);
  EXPECT_TRUE(script.contains(
      "set the bounds of container window to {2147483647, -2147483648, 4294967294, -4294967296}"));
}
