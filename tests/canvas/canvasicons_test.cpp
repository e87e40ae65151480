#include "canvasfixture.h"

#include "canvas/canvasicon.h"
#include "canvas/canvasicons.h"
#include "canvas/guidelines.h"
#include "canvas/icondrag.h"
#include "canvas/workspaceicons.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct CanvasIconsTest : CanvasFixture {
  QUuid app = state.project().items.at(0).id;
  QUuid link;
  QUuid hidden;
  WindowPointer pointer{content()};

  CanvasIconsTest() {
    DMGItem applications = DMGItem::applicationsLink({450, 160});
    DMGItem ghost{.displayName = "Ghost", .x = 300, .y = 60, .hidden = true};
    link = applications.id;
    hidden = ghost.id;
    state.editProject([&](DMGProject &p) { p.items << applications << ghost; });
  }

  const QList<CanvasIcon *> &icons() { return content()->icons()->icons(); }
  QList<AlignGuide> guides() { return content()->guideLines()->guides(); }
  DMGItem item(int index) { return state.project().items.at(index); }
};

QList<std::pair<bool, double>> lines(const QList<AlignGuide> &guides) {
  QList<std::pair<bool, double>> result;
  for (const AlignGuide &guide : guides)
    result.append({guide.vertical, guide.pos});
  return result;
}

} // namespace

TEST(CanvasIconLayoutTest, PictureSlotAndLabelFontFollowTheScale) {
  DMGProject project = DMGProject::starter(std::nullopt);
  project.iconSize = 80;
  project.textSize = 12;
  const DMGItem item{.displayName = "A", .x = 100, .y = 100};
  const struct {
    qreal scale;
    double picture, slot;
    int font;
  } cases[] = {{0.5, 40, 68, 8}, {0.25, 20, 64, 8}, {1, 80, 136, 12}, {2, 160, 272, 24}};
  for (const auto &c : cases) {
    const CanvasIcon::Layout layout = CanvasIcon::layout(item, project, c.scale);
    EXPECT_EQ(layout.picture.size(), QSizeF(c.picture, c.picture)) << c.scale;
    EXPECT_EQ(layout.slotWidth, c.slot) << c.scale;
    EXPECT_EQ(layout.font.pixelSize(), c.font) << c.scale;
    // Picture and label together are centred on the item, the frame 2 points outside them.
    EXPECT_EQ(layout.stack.center(), QPointF(100, 100) * c.scale) << c.scale;
    EXPECT_EQ(layout.frame, layout.stack.adjusted(-2, -2, 2, 2));
    EXPECT_EQ(layout.label.top(), layout.picture.bottom() + 2);
  }
}

TEST(CanvasIconLayoutTest, LongNamesWrapToTwoLinesWithinTheSlot) {
  const DMGProject project = DMGProject::starter(std::nullopt);
  const DMGItem item{.displayName = "A very long application name that goes on and on.app"};
  const CanvasIcon::Layout layout = CanvasIcon::layout(item, project, 1);
  EXPECT_EQ(layout.lines.size(), 2);
  EXPECT_TRUE(layout.lines.at(1).endsWith(QChar(0x2026)));
  EXPECT_LE(layout.label.width(), layout.slotWidth);
}

TEST(IconDragTest, FollowsThePointerInsideTheEdgesAndSnaps) {
  const QSizeF content(600, 332);
  const QList<DMGItem> others = {DMGItem{.x = 150, .y = 160}, DMGItem{.x = 450, .y = 170}};
  const struct {
    QPointF pointer;
    QPointF centre;
    QList<std::pair<bool, double>> guides;
  } cases[] = {
      {{200, 60}, {200, 60}, {}},
      // Within 7 of another item's x: one vertical guide.
      {{445, 60}, {450, 60}, {{true, 450}}},
      // 160 and 166 (half the height) are both near; the nearer wins.
      {{250, 161}, {250, 160}, {{false, 160}}},
      // 163 is 3 from both 160 and 166: the later one, the window's middle, wins the tie.
      {{250, 163}, {250, 166}, {{false, 166}}},
      // Past the left edge the centre stays 16 inside, unless a candidate takes it.
      {{-40, 60}, {16, 60}, {}},
      {{200, 400}, {200, 316}, {}},
      {{302, 165}, {300, 166}, {{true, 300}, {false, 166}}},
  };
  for (const auto &c : cases) {
    const IconDrag::Placement placement = IconDrag::place(c.pointer, content, others);
    EXPECT_EQ(placement.centre, c.centre) << c.pointer.x() << "," << c.pointer.y();
    EXPECT_EQ(lines(placement.guides), c.guides) << c.pointer.x() << "," << c.pointer.y();
  }
  // A candidate within 7 of the inset edge takes the icon closer to the edge.
  EXPECT_EQ(IconDrag::place({-40, 60}, content, {DMGItem{.x = 10, .y = 300}}).centre,
            QPointF(10, 60));
  // Narrower than twice the inset: the upper bound wins.
  EXPECT_EQ(IconDrag::place({0, 0}, QSizeF(10, 10), {}).centre, QPointF(-6, -6));
}

TEST_F(CanvasIconsTest, VisibleItemsGetIconsInProjectOrder) {
  ASSERT_EQ(icons().size(), 2);
  EXPECT_EQ(icons().at(0)->itemID(), app);
  EXPECT_EQ(icons().at(1)->itemID(), link);
  EXPECT_EQ(icons().at(1)->currentLayout().stack.center().x(), 450);
  EXPECT_TRUE(icons().at(1)->geometry().contains(QPoint(450, 160)));
  // An icon stays the same widget while its item changes.
  CanvasIcon *first = icons().at(0);
  state.editProject([](DMGProject &p) { p.items[0].x = 200; });
  EXPECT_EQ(icons().at(0), first);
  EXPECT_EQ(first->currentLayout().stack.center().x(), 200);
}

TEST_F(CanvasIconsTest, ClickSelectsTheItemAndShowsTheArrangeTab) {
  state.setOverlaySelection(QUuid::createUuid());
  state.setTextSelection(QUuid::createUuid());
  state.setInspectorTab(InspectorTab::layout);
  pointer.click({150, 150});
  EXPECT_EQ(state.selection(), app);
  EXPECT_FALSE(state.overlaySelection());
  EXPECT_FALSE(state.textSelection());
  EXPECT_EQ(state.inspectorTab(), InspectorTab::arrange);
  EXPECT_FALSE(state.isDirty());
}

TEST_F(CanvasIconsTest, DragMovesTheCentreWithGuidesWhileItRuns) {
  state.setInspectorTab(InspectorTab::layout);
  pointer.press({150, 150});
  pointer.move({200, 150});
  // The centre follows the pointer itself; 446 is near the link's x, 150 is no other item's y.
  pointer.move({446, 100});
  EXPECT_EQ(item(0).position(), QPointF(450, 100));
  EXPECT_EQ(lines(guides()), (QList<std::pair<bool, double>>{{true, 450}}));
  EXPECT_EQ(state.selection(), app);
  // The hidden item's x of 300 is no candidate; the window's middle of 300 is.
  pointer.move({297, 62});
  EXPECT_EQ(item(0).position(), QPointF(300, 62));
  pointer.move({-50, 62});
  EXPECT_EQ(item(0).position(), QPointF(16, 62));
  pointer.release({-50, 62});
  EXPECT_TRUE(guides().isEmpty());
  EXPECT_TRUE(state.isDirty());
  EXPECT_EQ(state.inspectorTab(), InspectorTab::layout);
}

TEST_F(CanvasIconsTest, BackgroundModeFadesIconsAndLetsClicksThrough) {
  state.setEditorMode(EditorMode::background);
  for (CanvasIcon *icon : icons())
    EXPECT_TRUE(icon->testAttribute(Qt::WA_TransparentForMouseEvents));
  pointer.drag({{150, 150}, {200, 150}});
  EXPECT_FALSE(state.selection());
  EXPECT_EQ(item(0).position(), QPointF(150, 160));
  state.setEditorMode(EditorMode::contents);
  EXPECT_FALSE(icons().at(0)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(CanvasIconsTest, SelectedIconShowsTheAccentHighlight) {
  const QRect label = icons().at(0)->currentLayout().label.toRect();
  const QPoint corner = label.topLeft() + QPoint(1, label.height() / 2);
  const QColor before = grabContent().pixelColor(corner);
  state.selectItem(app);
  const QColor after = grabContent().pixelColor(corner);
  const QColor accent = icons().at(0)->palette().color(QPalette::Highlight);
  EXPECT_NE(before, after);
  EXPECT_LE(std::abs(after.red() - accent.red()) + std::abs(after.green() - accent.green()) +
                std::abs(after.blue() - accent.blue()),
            12);
}

TEST(WorkspaceIconsTest, KindsOfFiles) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("Tool.app");
  QDir(dir.path()).mkdir("Docs");
  QFile file(dir.filePath("notes.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  using K = WorkspaceIcons::Kind;
  const std::pair<QString, K> cases[] = {
      {"/Applications", K::applicationsFolder},
      {"/Applications/", K::applicationsFolder},
      {dir.filePath("Tool.app"), K::application},
      {dir.filePath("Docs"), K::folder},
      {dir.filePath("notes.txt"), K::document},
      {dir.filePath("gone.txt"), K::genericData},
      {"", K::genericData},
  };
  for (const auto &[path, kind] : cases)
    EXPECT_EQ(WorkspaceIcons::kindOfFile(path), kind) << path.toStdString();
}
