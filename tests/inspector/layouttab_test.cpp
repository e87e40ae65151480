#include "inspectorfixture.h"

#include "inspector/layouttab.h"
#include "render/picturefile.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

using Field = AppState::Field;

namespace {

struct LayoutTabTest : InspectorTest {
  QTemporaryDir dir;

  // A PNG of the given pixel size stored at the given resolution.
  QString picture(int width, int height, double dpi = 72) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    PictureFile::setDpi(image, dpi, dpi);
    const QString path = dir.filePath(QString("bg-%1x%2.png").arg(width).arg(height));
    EXPECT_TRUE(image.save(path));
    return path;
  }

  void usePicture(const QString &path) {
    setProject([&](DMGProject &p) {
      p.backgroundKind = BackgroundKind::image;
      p.backgroundImagePath = path;
    });
  }

  void pickKind(BackgroundKind kind) {
    auto *picker = view->form()->findChild<QComboBox *>("backgroundKind");
    const int index = picker->findData(int(kind));
    emit picker->activated(index);
    settle();
  }

  QToolButton *direction(const QString &symbol) const { return named<QToolButton>(symbol); }
};

} // namespace

TEST_F(LayoutTabTest, FitToImageSizesTheContentAreaToThePicturesPixels) {
  struct Case {
    int width, height;
    double dpi;
  };
  // The second picture is 1200 × 800 points at 144 dpi: its pixels count, beyond the rows'
  // ranges.
  for (const Case c : {Case{1200, 800, 72}, Case{2400, 1600, 144}, Case{90, 40, 72}}) {
    SCOPED_TRACE(c.width);
    state.newProject();
    usePicture(picture(c.width, c.height, c.dpi));
    const DMGProject before = state.project();
    QPushButton *fit = button("Fit to Image");
    ASSERT_TRUE(fit->isEnabled());
    fit->click();
    EXPECT_EQ(state.project().windowWidth, c.width);
    EXPECT_EQ(state.project().windowHeight, c.height + 28);
    EXPECT_EQ(state.project().windowLeft, before.windowLeft);
    EXPECT_EQ(state.project().windowTop, before.windowTop);
    EXPECT_TRUE(state.isDirty());
    EXPECT_EQ(named<NumberField>("Width:")->text(), QString::number(c.width));
  }
}

TEST_F(LayoutTabTest, FitToImageNeedsAPictureThatLoads) {
  QPushButton *fit = button("Fit to Image");
  EXPECT_FALSE(fit->isEnabled()); // gradient
  pickKind(BackgroundKind::color);
  EXPECT_FALSE(button("Fit to Image")->isEnabled());
  pickKind(BackgroundKind::image);
  EXPECT_FALSE(button("Fit to Image")->isEnabled()); // no path

  state.newProject();
  QFile broken(dir.filePath("broken.png"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  for (const QString &path : {broken.fileName(), dir.filePath("missing.png")}) {
    usePicture(path);
    const DMGProject before = state.project();
    ASSERT_TRUE(button("Fit to Image")->isEnabled());
    button("Fit to Image")->click();
    EXPECT_EQ(state.project(), before);
    EXPECT_FALSE(state.isDirty());
  }
}

TEST_F(LayoutTabTest, KindOtherThanPictureForgetsThePathOnly) {
  usePicture(picture(300, 200));
  setProject([](DMGProject &p) {
    p.backgroundImageFit = BackgroundImageFit::stretch;
    p.backgroundImageScale = 1.5;
    p.backgroundImageOffsetX = 12;
    p.backgroundImageOffsetY = -7;
  });
  for (BackgroundKind kind : {BackgroundKind::gradient, BackgroundKind::color}) {
    SCOPED_TRACE(rawValue(kind).toStdString());
    DMGProject expected = state.project();
    expected.backgroundKind = kind;
    expected.backgroundImagePath.clear();
    ChangeRecorder changes(state);
    pickKind(kind);
    EXPECT_EQ(state.project(), expected);
    EXPECT_TRUE(state.isDirty());
    EXPECT_EQ(changes.fields,
              (std::vector<Field>{Field::project, Field::project, Field::isDirty, Field::all}));
  }
  ChangeRecorder changes(state);
  pickKind(BackgroundKind::image);
  EXPECT_EQ(state.project().backgroundKind, BackgroundKind::image);
  EXPECT_EQ(changes.count(Field::project), 1);
}

TEST_F(LayoutTabTest, BackgroundEditorFollowsTheKind) {
  EXPECT_EQ(view->form()->findChildren<ColorSwatch *>().size(), 2);
  EXPECT_NE(named<NumberField>("Angle"), nullptr);
  pickKind(BackgroundKind::color);
  const auto swatches = view->form()->findChildren<ColorSwatch *>();
  ASSERT_EQ(swatches.size(), 1);
  swatches.front()->chooseColor(QColor::fromRgbF(0, 0.5, 1));
  EXPECT_EQ(state.project().backgroundColor, (CodableColor{0, 0.5, 1, 1}));
  pickKind(BackgroundKind::image);
  EXPECT_TRUE(view->form()->findChildren<ColorSwatch *>().isEmpty());
}

TEST_F(LayoutTabTest, DirectionButtonsSetTheAngleOrSwapTheColours) {
  setProject([](DMGProject &p) { p.gradientAngle = 270; });
  direction("arrow.down")->click();
  EXPECT_EQ(state.project().gradientAngle, 270);
  EXPECT_TRUE(state.isDirty()); // even with the angle it had

  direction("arrow.right")->click();
  EXPECT_EQ(state.project().gradientAngle, 0);
  EXPECT_EQ(named<NumberField>("Angle")->text(), "0");

  const DMGProject before = state.project();
  direction("arrow.up.arrow.down")->click();
  EXPECT_EQ(state.project().gradientStart, before.gradientEnd);
  EXPECT_EQ(state.project().gradientEnd, before.gradientStart);
  direction("arrow.up.arrow.down")->click();
  EXPECT_EQ(state.project(), before);
}

TEST_F(LayoutTabTest, DefaultSettingsAsksFirst) {
  setProject([](DMGProject &p) { p.windowWidth = 1000; });
  ui.confirmAnswer = false;
  button("Default Settings")->click();
  EXPECT_EQ(ui.confirmations, 1);
  EXPECT_EQ(state.project().windowWidth, 1000);
  EXPECT_FALSE(state.isDirty());

  ui.confirmAnswer = true;
  button("Default Settings")->click();
  settle();
  EXPECT_EQ(state.project().windowWidth, DMGProject::starter(std::nullopt).windowWidth);
  EXPECT_TRUE(state.isDirty());
  EXPECT_EQ(named<NumberField>("Width:")->text(),
            NumberField::format(DMGProject::starter(std::nullopt).windowWidth));
}

TEST_F(LayoutTabTest, SectionsAndLabels) {
  QStringList texts;
  for (QLabel *label : view->form()->findChildren<QLabel *>())
    if (label->isVisibleTo(view->form()))
      texts << label->text();
  EXPECT_EQ(texts,
            (QStringList{"WINDOW SIZE", "Left:", "Top:", "Width:", "Height:", "WINDOW BACKGROUND",
                         "For arrows and badges, use Add Image in the toolbar — not "
                         "Window Background.",
                         "Angle:", "°", "WINDOW OPTIONS", "Text size", "Label position", "Options",
                         "Icon size", "80"}));
  auto *picker = view->form()->findChild<QComboBox *>("backgroundKind");
  QStringList kinds;
  for (int i = 0; i < picker->count(); ++i)
    kinds << picker->itemText(i);
  EXPECT_EQ(kinds, (QStringList{"Gradient Fill", "Solid Color", "Image"}));
}
