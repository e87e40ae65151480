#include "arrangefixture.h"

#include "inspector/overlaypreview.h"

#include <QLineEdit>

using Content = ArrangeTab::Content;

TEST_F(ArrangeTest, TheSelectionChoosesTheContentAndShowingNeverDirties) {
  const QUuid item = applicationsLink().id;
  const QUuid overlay = firstOverlay().id;
  const QUuid text = firstText().id;
  const QUuid gone = QUuid::createUuid();
  struct Case {
    const char *name;
    std::optional<QUuid> item, overlay, text;
    Content content;
    QString title;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {}, Content::empty, "No item selected"},
      {"item", item, {}, {}, Content::item, "SELECTED ITEM"},
      {"overlay", {}, overlay, {}, Content::overlayImage, "OVERLAY IMAGE"},
      {"text", {}, {}, text, Content::textOverlay, "TEXT"},
      {"text before overlay", {}, overlay, text, Content::textOverlay, "TEXT"},
      {"overlay before item", item, overlay, {}, Content::overlayImage, "OVERLAY IMAGE"},
      {"vanished text, then overlay", {}, overlay, gone, Content::overlayImage, "OVERLAY IMAGE"},
      {"vanished overlay, then item", item, gone, {}, Content::item, "SELECTED ITEM"},
      {"vanished item", gone, {}, {}, Content::empty, "No item selected"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set directly: the selection commands would clear the other kinds.
    state.setSelection(c.item);
    state.setOverlaySelection(c.overlay);
    state.setTextSelection(c.text);
    settle();
    EXPECT_EQ(ArrangeTab::choose(state).content, c.content);
    EXPECT_EQ(shownTitle(), c.title);
    EXPECT_FALSE(state.isDirty());
  }
}

TEST_F(ArrangeTest, TheApplicationsLinkShowsItsNameAndTarget) {
  state.selectItem(applicationsLink().id);
  settle();
  EXPECT_EQ(named<QLineEdit>("Name")->text(), "Applications");
  EXPECT_EQ(named<QLineEdit>("Name")->placeholderText(), "Name");
  bool shown = false;
  for (QLabel *label : view->form()->findChildren<QLabel *>())
    shown =
        shown || (label->isVisibleTo(view->form()) && label->text() == "Symlink → /Applications");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(elidedTexts().isEmpty());
  EXPECT_EQ(named<NumberField>("X")->text(), NumberField::format(applicationsLink().x));
  EXPECT_EQ(named<NumberField>("Y")->text(), NumberField::format(applicationsLink().y));
}

TEST_F(ArrangeTest, AnOrdinaryItemShowsItsPathCutInTheMiddle) {
  const QString path = "/Users/someone/Projects/" + QString("VeryLongFolderName/").repeated(12) +
                       "Velmora Example.app";
  DMGItem app;
  app.sourcePath = path;
  app.displayName = "Velmora Example.app";
  setProject([&](DMGProject &p) { p.items.append(app); });
  state.selectItem(app.id);
  settle();
  auto *line = view->form()->findChild<ElidedText *>();
  ASSERT_TRUE(line && line->isVisibleTo(view->form()));
  EXPECT_EQ(line->fullText(), path);
  const QString shown = line->shownText();
  EXPECT_TRUE(shown.startsWith("/Users/someone")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("Example.app")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("…"));
  EXPECT_LT(line->height(), 3 * line->fontMetrics().lineSpacing()); // two lines at most
}

TEST_F(ArrangeTest, ItemEditsWriteTheirOneFieldAndDirty) {
  const QUuid id = applicationsLink().id;
  state.selectItem(id);
  settle();
  struct Case {
    const char *field;
    std::function<void()> edit;
    std::function<void(DMGItem &)> expected;
  };
  const Case cases[] = {
      {"Name",
       [&] {
         QLineEdit *name = named<QLineEdit>("Name");
         name->selectAll();
         typeText(name, "Apps");
       },
       [](DMGItem &i) { i.displayName = "Apps"; }},
      {"X", [&] { type(named<NumberField>("X"), "512.5"); }, [](DMGItem &i) { i.x = 512.5; }},
      {"Y", [&] { type(named<NumberField>("Y"), "-40"); }, [](DMGItem &i) { i.y = -40; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.field);
    setClean();
    DMGProject expected = state.project();
    c.edit();
    settle();
    c.expected(expected.items[0]);
    EXPECT_EQ(state.project(), expected);
    EXPECT_TRUE(state.isDirty());
  }
}

TEST_F(ArrangeTest, OverlayRowsWriteTheirOneFieldAndDirty) {
  DMGOverlayImage overlay;
  overlay.sourcePath = picture(60, 30);
  overlay.x = 10;
  overlay.y = 20;
  overlay.width = 60;
  overlay.height = 30;
  state.selectOverlay(addOverlay(overlay));
  settle();
  struct Case {
    const char *row;
    const char *typed;
    double DMGOverlayImage::*field;
    double stored;
  };
  // Typed numbers are kept as typed, also outside the steppers' ranges.
  const Case cases[] = {{"X:", "140", &DMGOverlayImage::x, 140},
                        {"Y:", "3500", &DMGOverlayImage::y, 3500},
                        {"W:", "8", &DMGOverlayImage::width, 8},
                        {"H:", "75.5", &DMGOverlayImage::height, 75.5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    setClean();
    DMGProject expected = state.project();
    type(named<NumberField>(c.row), c.typed);
    settle();
    expected.overlayImages.last().*c.field = c.stored;
    EXPECT_EQ(state.project(), expected);
    EXPECT_TRUE(state.isDirty());
  }
  // The steppers move by 1 inside their ranges.
  setClean();
  named<Stepper>("W:")->stepUp();
  EXPECT_EQ(state.project().overlayImages.last().width, 16);
  named<Stepper>("X:")->stepDown();
  EXPECT_EQ(state.project().overlayImages.last().x, 139);
  EXPECT_TRUE(state.isDirty());
}

TEST_F(ArrangeTest, OriginalSizeIsEnabledOnlyAwayFromTheRecordedSize) {
  struct Case {
    double width, height, originalWidth, originalHeight;
    bool enabled;
  };
  const Case cases[] = {
      {120, 80, 0, 0, false},      // never recorded: the current size counts as recorded
      {300, 10, 0, 0, false},      //
      {100, 50, 100, 50, false},   // at the recorded size
      {100.4, 50, 100, 50, false}, // within half a point
      {101, 50, 100, 50, true},    //
      {100, 49, 100, 50, true},    //
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    DMGOverlayImage overlay{.sourcePath = picture(10, 10),
                            .width = c.width,
                            .height = c.height,
                            .originalWidth = c.originalWidth,
                            .originalHeight = c.originalHeight};
    state.selectOverlay(addOverlay(overlay));
    settle();
    EXPECT_EQ(button("Original Size")->isEnabled(), c.enabled);
  }
}

TEST_F(ArrangeTest, OriginalSizeRestoresTheRecordedSizeAboutTheCentre) {
  DMGOverlayImage overlay{.sourcePath = picture(100, 50),
                          .x = 200,
                          .y = 100,
                          .width = 160,
                          .height = 90,
                          .originalWidth = 100,
                          .originalHeight = 50};
  state.selectOverlay(addOverlay(overlay));
  settle();
  setClean();
  button("Original Size")->click();
  settle();
  const DMGOverlayImage &now = state.project().overlayImages.last();
  EXPECT_EQ(now.bounds(), QRectF(230, 120, 100, 50));
  EXPECT_TRUE(state.isDirty());
  EXPECT_FALSE(button("Original Size")->isEnabled());
  EXPECT_EQ(named<NumberField>("W:")->text(), "100");
  EXPECT_EQ(named<NumberField>("X:")->text(), "230");
}

TEST_F(ArrangeTest, ThePreviewComesAndGoesWithThePicture) {
  const QString path = picture(40, 20, "arrow-note.png");
  DMGOverlayImage overlay{.sourcePath = path, .width = 40, .height = 20};
  state.selectOverlay(addOverlay(overlay));
  settle();
  auto *preview = view->form()->findChild<OverlayPreview *>();
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->isVisibleTo(view->form()));
  EXPECT_EQ(preview->picture().size(), QSize(40, 20));
  EXPECT_EQ(preview->height(), 72);
  EXPECT_EQ(elidedTexts(), QStringList{"arrow-note.png"});

  // A picture that cannot be had leaves out only the preview.
  DMGOverlayImage missing{
      .sourcePath = dir.filePath("gone/missing.png"), .width = 40, .height = 20};
  state.selectOverlay(addOverlay(missing));
  settle();
  preview = view->form()->findChild<OverlayPreview *>();
  for (OverlayPreview *p : view->form()->findChildren<OverlayPreview *>())
    EXPECT_FALSE(p->isVisibleTo(view->form()));
  EXPECT_EQ(elidedTexts(), QStringList{"missing.png"});
  for (const char *row : {"X:", "Y:", "W:", "H:"})
    EXPECT_TRUE(named<NumberField>(row));
  EXPECT_TRUE(button("Original Size"));
  EXPECT_TRUE(button("Remove Image"));
  EXPECT_FALSE(state.isDirty());
}

TEST_F(ArrangeTest, PreviewFitsThePictureInsideItsBox) {
  const QSizeF box(240, 72);
  EXPECT_EQ(OverlayPreview::fitted({100, 50}, box), QRectF(48, 0, 144, 72)); // scaled up
  EXPECT_EQ(OverlayPreview::fitted({960, 72}, box), QRectF(0, 27, 240, 18));
  EXPECT_EQ(OverlayPreview::fitted({0, 50}, box), QRectF());
}

TEST_F(ArrangeTest, RemovingTheSelectionShowsTheEmptyState) {
  struct Case {
    const char *button;
    std::function<void()> select;
    std::function<qsizetype()> count;
  };
  const Case cases[] = {
      {"Remove Item", [&] { state.selectItem(applicationsLink().id); },
       [&] { return state.project().items.size(); }},
      {"Remove Image", [&] { state.selectOverlay(firstOverlay().id); },
       [&] { return state.project().overlayImages.size(); }},
      {"Remove Text", [&] { state.selectTextOverlay(firstText().id); },
       [&] { return state.project().textOverlays.size(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    c.select();
    settle();
    const qsizetype before = c.count();
    setClean();
    button(c.button)->click();
    settle();
    EXPECT_EQ(c.count(), before - 1);
    EXPECT_TRUE(state.isDirty());
    EXPECT_EQ(ArrangeTab::choose(state).content, Content::empty);
    EXPECT_EQ(shownTitle(), "No item selected");
  }
}

TEST_F(ArrangeTest, TheEmptyStateSitsFortyPointsBelowTheTopCentred) {
  QLabel *cube = named<QLabel>("cube");
  QWidget *content = view->form()->findChild<QWidget *>();
  ASSERT_TRUE(cube && content);
  const QPoint top = cube->mapTo(view->form(), QPoint(0, 0));
  // The form's own margin is 16 points.
  EXPECT_EQ(top.y(), 16 + 40);
  const int middle = top.x() + cube->width() / 2;
  EXPECT_NEAR(middle, view->form()->width() / 2, 1);
  EXPECT_EQ(cube->pixmap().deviceIndependentSize().toSize(), QSize(30, 30));
  // The hint's lines are shown whole, also when it wraps.
  for (const int width : {400, 180}) {
    view->resize(width, 1000);
    settle();
    for (QLabel *label : view->form()->findChildren<QLabel *>()) {
      if (label->wordWrap() && label->isVisibleTo(view->form())) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width;
      }
    }
  }
}

TEST_F(ArrangeTest, ANameChangedElsewhereWhileShownMarksTheDocumentDirty) {
  const QUuid id = applicationsLink().id;
  state.selectItem(id);
  settle();
  setClean();
  setProject([](DMGProject &p) { p.items[0].x += 10; });
  settle();
  EXPECT_FALSE(state.isDirty());
  state.editProject([](DMGProject &p) { p.items[0].displayName = "Programme"; });
  settle();
  EXPECT_TRUE(state.isDirty());
  EXPECT_EQ(named<QLineEdit>("Name")->text(), "Programme");
}
