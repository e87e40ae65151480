#include "model/dmgproject.h"
#include "model/dmgprojectdefaults.h"
#include "model/projectfile.h"

#include <gtest/gtest.h>

namespace Defaults = DMGProjectDefaults;

namespace {

// Where the default arrow's picture is; the built-in arrow library gives the real one.
const QString arrowPicture = QStringLiteral("/arrows/swoosh.png");

DMGItem file(const char *name) {
  return DMGItem{.sourcePath = QString("/src/") + name, .displayName = name};
}

DMGItem link(const char *target) {
  return DMGItem{.displayName = "link", .symlinkTarget = target};
}

DMGProject windowOf(double width, double height) {
  DMGProject project;
  project.windowWidth = width;
  project.windowHeight = height;
  return project;
}

void expectApplicationsLink(const DMGItem &item, QPointF point) {
  EXPECT_EQ(item.displayName, "Applications");
  EXPECT_EQ(item.symlinkTarget, "/Applications");
  EXPECT_TRUE(item.sourcePath.isEmpty());
  EXPECT_FALSE(item.hidden);
  EXPECT_EQ(item.position(), point);
}

} // namespace

TEST(DMGProjectDefaults, StarterProject) {
  const DMGProject project = DMGProject::starter(arrowPicture);
  EXPECT_EQ(project.volumeName, "My App");
  EXPECT_EQ(project.windowWidth, 600);
  EXPECT_EQ(project.windowHeight, 360);
  EXPECT_EQ(project.windowLeft, 200);
  EXPECT_EQ(project.windowTop, 120);
  EXPECT_EQ(project.iconSize, 80);
  EXPECT_EQ(project.textSize, 12);
  EXPECT_TRUE(project.labelOnBottom);
  EXPECT_EQ(project.backgroundKind, BackgroundKind::gradient);
  EXPECT_EQ(project.gradientStart, (CodableColor{0.55, 0.55, 0.58, 1}));
  EXPECT_EQ(project.gradientEnd, (CodableColor{1, 1, 1, 1}));
  EXPECT_EQ(project.gradientAngle, 0);

  ASSERT_EQ(project.items.size(), 1);
  expectApplicationsLink(project.items[0], {450, 166});

  ASSERT_EQ(project.overlayImages.size(), 1);
  const DMGOverlayImage &arrow = project.overlayImages[0];
  EXPECT_EQ(arrow.builtInArrowID, QString("arrow_velmora_swoosh"));
  EXPECT_EQ(arrow.sourcePath, arrowPicture);
  EXPECT_EQ(arrow.bounds(), QRectF(245.67, 145.507, 152.919, 40.9853));
  EXPECT_EQ(arrow.originalWidth, 152.919);
  EXPECT_EQ(arrow.originalHeight, 40.9853);
  EXPECT_NEAR(arrow.center().y(), 166, 0.001);

  ASSERT_EQ(project.textOverlays.size(), 1);
  const DMGTextOverlay &text = project.textOverlays[0];
  EXPECT_EQ(text.identifier, "textObject1");
  EXPECT_EQ(text.text, "Drag and Drop to install");
  EXPECT_EQ(text.bounds(), QRectF(120, 272, 360, 36));
  EXPECT_EQ(text.fontName, "HelveticaNeue");
  EXPECT_EQ(text.fontSize, 12);
  EXPECT_FALSE(text.shadowEnabled);

  // Everything else is the plain document.
  DMGProject rest = project;
  const DMGProject plain;
  rest.windowHeight = plain.windowHeight;
  rest.gradientStart = plain.gradientStart;
  rest.gradientEnd = plain.gradientEnd;
  rest.gradientAngle = plain.gradientAngle;
  rest.items.clear();
  rest.overlayImages.clear();
  rest.textOverlays.clear();
  EXPECT_TRUE(rest == plain);
}

TEST(DMGProjectDefaults, StarterSurvivesTheProjectFile) {
  const DMGProject starter = DMGProject::starter(arrowPicture);
  const auto bytes = ProjectFile::encode(starter);
  ASSERT_TRUE(bytes);
  const auto decoded = ProjectFile::decode(*bytes);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(*decoded == starter);
}

TEST(DMGProjectDefaults, AppSlots) {
  struct Case {
    qint64 k;
    QPointF in600, in300;
  };
  const Case cases[] = {
      {0, {169, 166}, {169, 166}}, {1, {319, 120}, {220, 120}}, {2, {169, 240}, {169, 240}},
      {3, {319, 240}, {220, 240}}, {4, {169, 272}, {169, 272}}, {5, {319, 272}, {220, 272}},
      {6, {169, 272}, {169, 272}}, {7, {319, 272}, {220, 272}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(Defaults::appSlot(c.k, windowOf(600, 360)), c.in600);
    EXPECT_EQ(Defaults::appSlot(c.k, windowOf(300, 360)), c.in300);
  }
  // Slot 0 is never clamped, the others only from above.
  EXPECT_EQ(Defaults::appSlot(0, windowOf(100, 100)), QPointF(169, 36));
  EXPECT_EQ(Defaults::appSlot(1, windowOf(100, 100)), QPointF(20, -10));
}

TEST(DMGProjectDefaults, RepositionItems) {
  const DMGProject project = windowOf(600, 360);

  const QList<DMGItem> two{file("A"), file("B")};
  const QList<DMGItem> laidOut = Defaults::repositionItems(two, project);
  ASSERT_EQ(laidOut.size(), 3);
  EXPECT_EQ(laidOut[0].position(), QPointF(169, 166));
  EXPECT_EQ(laidOut[0].id, two[0].id);
  EXPECT_EQ(laidOut[0].displayName, "A");
  EXPECT_EQ(laidOut[1].position(), QPointF(319, 120));
  expectApplicationsLink(laidOut[2], {450, 166});

  const QList<DMGItem> withLink =
      Defaults::repositionItems({file("A"), link("/Applications")}, project);
  ASSERT_EQ(withLink.size(), 2);
  EXPECT_EQ(withLink[0].position(), QPointF(169, 166));
  EXPECT_EQ(withLink[1].position(), QPointF(450, 166));
  EXPECT_EQ(withLink[1].displayName, "link");

  const QList<DMGItem> otherLink = Defaults::repositionItems({link("/Users"), file("A")}, project);
  ASSERT_EQ(otherLink.size(), 3);
  EXPECT_EQ(otherLink[0].position(), QPointF(450, 166));
  EXPECT_EQ(otherLink[1].position(), QPointF(169, 166));
  expectApplicationsLink(otherLink[2], {450, 166});

  DMGItem hidden = file("H");
  hidden.hidden = true;
  hidden.setPosition({5, 6});
  DMGItem hiddenLink = link("/Applications");
  hiddenLink.hidden = true;
  hiddenLink.setPosition({7, 8});
  const QList<DMGItem> mixed =
      Defaults::repositionItems({hidden, file("A"), hiddenLink, file("B")}, project);
  ASSERT_EQ(mixed.size(), 5);
  EXPECT_EQ(mixed[0].position(), QPointF(5, 6));
  EXPECT_EQ(mixed[1].position(), QPointF(169, 166));
  EXPECT_EQ(mixed[2].position(), QPointF(7, 8));
  EXPECT_EQ(mixed[3].position(), QPointF(319, 120));
  expectApplicationsLink(mixed[4], {450, 166});
}

TEST(DMGProjectDefaults, InstallTextBoxes) {
  struct Case {
    QSizeF content;
    QRectF box;
  };
  const Case cases[] = {
      {{600, 332}, {120, 272, 360, 36}},
      {{300, 172}, {50, 112, 200, 36}},
      {{1000, 500}, {320, 440, 360, 36}},
      {{100, 50}, {-50, -10, 200, 36}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Defaults::makeDefaultInstallText(c.content).bounds(), c.box);
  EXPECT_EQ(Defaults::makeDefaultInstallText({600, 332}, 7).identifier, "textObject7");
  const DMGTextOverlay viaRecord = DMGTextOverlay::makeDefault({300, 172}, 3);
  EXPECT_EQ(viaRecord.bounds(), QRectF(50, 112, 200, 36));
  EXPECT_EQ(viaRecord.identifier, "textObject3");
  EXPECT_NE(Defaults::makeDefaultInstallText({600, 332}).id,
            Defaults::makeDefaultInstallText({600, 332}).id);
  EXPECT_EQ(Defaults::defaultTextOverlays({300, 172}).value(0).identifier, "textObject1");
}

TEST(DMGProjectDefaults, TemplateWithItemsAndReset) {
  const DMGProject named =
      DMGProject::templateProject(arrowPicture, "Tool", QList<DMGItem>{file("A")});
  EXPECT_EQ(named.volumeName, "Tool");
  ASSERT_EQ(named.items.size(), 2);
  EXPECT_EQ(named.items[0].position(), QPointF(169, 166));
  EXPECT_EQ(named.items[1].displayName, "Applications");
  EXPECT_EQ(DMGProject::templateProject(arrowPicture, "Tool", QList<DMGItem>{}).items.size(), 1);

  DMGProject edited = DMGProject::starter(arrowPicture);
  edited.volumeName = "Edited";
  edited.items = {file("A"), file("B")};
  edited.windowWidth = 900;
  edited.windowHeight = 700;
  edited.licenseText = "licence";
  edited.volumeIconPath = "/icon.icns";
  edited.encryptionPassword = "secret";
  edited.codeSignIdentity = "Developer ID";
  edited.overlayImages.clear();
  edited.textOverlays.append(Defaults::makeDefaultInstallText({900, 672}, 2));
  const QList<DMGItem> items = edited.items;
  edited.applyDefaultSettingsPreservingContent(arrowPicture);
  EXPECT_EQ(edited.volumeName, "Edited");
  EXPECT_EQ(edited.windowWidth, 600);
  EXPECT_EQ(edited.windowHeight, 360);
  EXPECT_TRUE(edited.licenseText.isEmpty());
  EXPECT_TRUE(edited.volumeIconPath.isEmpty());
  EXPECT_TRUE(edited.encryptionPassword.isEmpty());
  EXPECT_TRUE(edited.codeSignIdentity.isEmpty());
  EXPECT_EQ(edited.overlayImages.size(), 1);
  ASSERT_EQ(edited.textOverlays.size(), 1);
  EXPECT_EQ(edited.textOverlays[0].bounds(), QRectF(120, 272, 360, 36));
  ASSERT_EQ(edited.items.size(), 3);
  EXPECT_EQ(edited.items[0].id, items[0].id);
  EXPECT_EQ(edited.items[1].position(), QPointF(319, 120));

  DMGProject empty = DMGProject::starter(arrowPicture);
  empty.items.clear();
  empty.applyDefaultSettingsPreservingContent(arrowPicture);
  ASSERT_EQ(empty.items.size(), 1);
  expectApplicationsLink(empty.items[0], {450, 166});
}

TEST(DMGProjectDefaults, StarterWithoutTheArrowPicture) {
  const DMGProject project = DMGProject::starter(std::nullopt);
  EXPECT_TRUE(Defaults::defaultOverlays(std::nullopt).isEmpty());
  EXPECT_TRUE(project.overlayImages.isEmpty());
  EXPECT_EQ(project.textOverlays.size(), 1);
  EXPECT_EQ(project.items.size(), 1);
}
