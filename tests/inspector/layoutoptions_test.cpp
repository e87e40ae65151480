#include "tabfixture.h"

#include "inspector/elidedtext.h"
#include "inspector/picturebox.h"

#include <QPushButton>

using Field = AppState::Field;

namespace {

struct PictureEditorTest : TabTest {
  void SetUp() override {
    TabTest::SetUp();
    showTab(InspectorTab::layout);
  }

  void usePicture(const QString &path) {
    setProject([&](DMGProject &p) {
      p.backgroundKind = BackgroundKind::image;
      p.backgroundImagePath = path;
    });
    settle();
  }

  QStringList visibleButtons() const {
    QStringList texts;
    for (QPushButton *button : view->form()->findChildren<QPushButton *>())
      if (button->isVisibleTo(view->form()))
        texts << button->text();
    return texts;
  }

  PictureBox *preview() const { return view->form()->findChild<PictureBox *>(); }
  QComboBox *fitMode() const { return named<QComboBox>("Fit mode"); }
};

} // namespace

TEST_F(PictureEditorTest, WithoutAPictureItOnlyOffersToChooseOne) {
  usePicture("");
  EXPECT_TRUE(shows("No image selected"));
  EXPECT_EQ(visibleButtons(), (QStringList{"Default Settings", "Fit to Image", "Choose Image…"}));
  EXPECT_FALSE(preview()->isVisibleTo(view->form()));

  // Cancelled: nothing changes.
  button("Choose Image…")->click();
  EXPECT_EQ(ui.openPanels.size(), 1u);
  EXPECT_FALSE(state.isDirty());

  setProject([](DMGProject &p) {
    p.backgroundImageFit = BackgroundImageFit::fit;
    p.backgroundImageScale = 2;
    p.backgroundImageOffsetY = 40;
  });
  const QString chosen = picture("chosen.png");
  ui.fileAnswers << chosen;
  button("Choose Image…")->click();
  settle();
  EXPECT_EQ(state.project().backgroundImagePath, chosen);
  EXPECT_EQ(state.project().backgroundImageFit, BackgroundImageFit::fill);
  EXPECT_EQ(state.project().backgroundImageScale, 1);
  EXPECT_EQ(state.project().backgroundImageOffsetY, 0);
  EXPECT_TRUE(state.isDirty());
  EXPECT_FALSE(shows("No image selected"));
  EXPECT_EQ(visibleButtons(), (QStringList{"Default Settings", "Fit to Image", "Replace Image…",
                                           "Reset Adjustments", "Remove Background"}));
}

TEST_F(PictureEditorTest, ShowsThePreviewWhenThePictureLoadsAndTheControlsAlways) {
  const QString good = picture("window background.png", 120, 40);
  usePicture(good);
  EXPECT_TRUE(preview()->isVisibleTo(view->form()));
  EXPECT_EQ(preview()->picture().size(), QSize(120, 40));
  EXPECT_EQ(view->form()->findChild<ElidedText *>("pictureName")->fullText(),
            "window background.png");
  EXPECT_TRUE(shows("Drag the background on the canvas to reposition"));
  EXPECT_EQ(entries(fitMode()), (QStringList{"Fill (crop)", "Fit (letterbox)", "Stretch"}));

  for (const QString &path : {notAPicture("notes.png"), dir.filePath("gone.png")}) {
    SCOPED_TRACE(path.toStdString());
    usePicture(path);
    EXPECT_FALSE(preview()->isVisibleTo(view->form()));
    EXPECT_EQ(view->form()->findChild<ElidedText *>("pictureName")->fullText(),
              QFileInfo(path).fileName());
    EXPECT_TRUE(fitMode()->isVisibleTo(view->form()));
    EXPECT_TRUE(button("Replace Image…")->isVisibleTo(view->form()));
  }

  // A picture that appears at the path later is read at the next refresh.
  QFile::remove(dir.filePath("gone.png"));
  QFile::copy(good, dir.filePath("gone.png"));
  state.notifyChanged();
  EXPECT_TRUE(preview()->isVisibleTo(view->form()));
  EXPECT_FALSE(state.isDirty());
}

TEST_F(PictureEditorTest, ScaleShowsAsAPercentageAndMovesInFivePercentSteps) {
  usePicture(picture("bg.png"));
  auto *percent = view->form()->findChild<QLabel *>("scalePercent");
  for (const auto &[scale, text] : std::vector<std::pair<double, QString>>{
           {1, "100%"}, {0.25, "25%"}, {3.0, "300%"}, {1.234, "123%"}, {0.1, "10%"}}) {
    setProject([&](DMGProject &p) { p.backgroundImageScale = scale; });
    EXPECT_EQ(percent->text(), text);
  }
  setProject([](DMGProject &p) { p.backgroundImageScale = 1; });
  auto *slider = named<QSlider>("Scale");
  slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(state.project().backgroundImageScale, 1.05);
  EXPECT_EQ(percent->text(), "105%");
  EXPECT_TRUE(state.isDirty());
  slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(state.project().backgroundImageScale, 1);
  slider->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(state.project().backgroundImageScale, 3);
  slider->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(state.project().backgroundImageScale, 0.25);
}

TEST_F(PictureEditorTest, ResetAdjustmentsIsOnlyOfferedWhenSomethingIsAdjusted) {
  usePicture(picture("bg.png"));
  EXPECT_FALSE(button("Reset Adjustments")->isEnabled());
  const std::vector<std::function<void(DMGProject &)>> adjustments = {
      [](DMGProject &p) { p.backgroundImageFit = BackgroundImageFit::stretch; },
      [](DMGProject &p) { p.backgroundImageScale = 1.05; },
      [](DMGProject &p) { p.backgroundImageOffsetX = -1; },
      [](DMGProject &p) { p.backgroundImageOffsetY = 0.5; },
  };
  for (const auto &adjust : adjustments) {
    setProject(adjust);
    ASSERT_TRUE(button("Reset Adjustments")->isEnabled());
    const DMGProject before = state.project();
    ChangeRecorder changes(state);
    button("Reset Adjustments")->click();
    DMGProject expected = before;
    expected.backgroundImageFit = BackgroundImageFit::fill;
    expected.backgroundImageScale = 1;
    expected.backgroundImageOffsetX = expected.backgroundImageOffsetY = 0;
    EXPECT_EQ(state.project(), expected);
    EXPECT_TRUE(state.isDirty());
    EXPECT_EQ(changes.fields.back(), Field::all);
    EXPECT_FALSE(button("Reset Adjustments")->isEnabled());
    state.newProject();
    usePicture(before.backgroundImagePath);
  }
}

TEST_F(PictureEditorTest, RemoveBackgroundKeepsThePictureKind) {
  usePicture(picture("bg.png"));
  setProject([](DMGProject &p) { p.backgroundImageScale = 2; });
  state.setInspectorTab(InspectorTab::layout);
  button("Remove Background")->click();
  settle();
  EXPECT_EQ(state.project().backgroundKind, BackgroundKind::image);
  EXPECT_TRUE(state.project().backgroundImagePath.isEmpty());
  EXPECT_EQ(state.project().backgroundImageScale, 1);
  EXPECT_EQ(state.editorMode(), EditorMode::background);
  EXPECT_TRUE(state.isDirty());
  EXPECT_TRUE(shows("No image selected"));
  EXPECT_FALSE(button("Fit to Image")->isEnabled());
}

TEST_F(PictureEditorTest, WindowOptionsShowTheStoredChoices) {
  auto *textSize = named<QComboBox>("Text size");
  EXPECT_EQ(entries(textSize), (QStringList{"10", "11", "12", "13", "14", "15", "16"}));
  setProject([](DMGProject &p) { p.textSize = 11.5; });
  EXPECT_EQ(textSize->currentIndex(), -1);

  auto *position = named<QComboBox>("Label position");
  EXPECT_EQ(entries(position), (QStringList{"Bottom", "Right"}));
  for (bool bottom : {false, true}) {
    setProject([&](DMGProject &p) { p.labelOnBottom = bottom; });
    EXPECT_EQ(position->currentText(), bottom ? "Bottom" : "Right");
  }

  auto *iconSize = view->form()->findChild<QLabel *>("iconSizeValue");
  for (const auto &[size, text] : std::vector<std::pair<double, QString>>{
           {81.7, "81"}, {80, "80"}, {512, "512"}, {1e300, "–"}}) {
    setProject([&](DMGProject &p) { p.iconSize = size; });
    EXPECT_EQ(iconSize->text(), text);
  }
  setProject([](DMGProject &p) { p.iconSize = 81.7; });
  choose(textSize, "14");
  EXPECT_EQ(state.project().textSize, 14);
  EXPECT_TRUE(state.isDirty());
  auto *slider = named<QSlider>("Icon size");
  slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(state.project().iconSize, 84); // the nearest step, 80, then one more
  slider->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(state.project().iconSize, 512);
  slider->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(state.project().iconSize, 16);
}

TEST(ElidedTextTest, LongTextIsShortenedInTheMiddleToTwoLines) {
  const QFontMetrics fm(QFont("DejaVu Sans", 10));
  const QString shortName = "bg.png";
  EXPECT_EQ(ElidedText::elided(shortName, fm, 200, 2), shortName);
  const QString longName =
      "installer-background-final-version-with-a-very-long-name-indeed-copy-3@2x.png";
  for (int width : {60, 120, 200}) {
    SCOPED_TRACE(width);
    const QString shown = ElidedText::elided(longName, fm, width, 2);
    ASSERT_TRUE(shown.contains("…"));
    const QStringList halves = shown.split("…");
    EXPECT_TRUE(longName.startsWith(halves[0]));
    EXPECT_TRUE(longName.endsWith(halves[1]));
    EXPECT_LE(std::abs(halves[0].size() - halves[1].size()), 1);
    const QRect box = fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWrapAnywhere, shown);
    EXPECT_LE(box.height(), fm.boundingRect(QRect(0, 0, 1000, 1000), 0, "X\nX").height());
  }
  EXPECT_EQ(ElidedText::elided(longName, fm, 2000, 1), longName);
  EXPECT_TRUE(ElidedText::elided(longName, fm, 100, 1).contains("…"));
}
