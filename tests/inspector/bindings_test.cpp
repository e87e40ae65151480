#include "inspectorfixture.h"

#include "inspector/projectbinding.h"

#include <QComboBox>
#include <QLocale>
#include <QToolButton>

using Field = AppState::Field;

namespace {

struct Edit {
  const char *name;
  std::function<void(InspectorTest &)> act;
  std::function<void(DMGProject &)> expected;
  int writes = 1;
};

void pick(InspectorTest &t, BackgroundKind kind) {
  auto *picker = t.view->form()->findChild<QComboBox *>("backgroundKind");
  const int index = picker->findData(int(kind));
  picker->setCurrentIndex(index);
  emit picker->activated(index);
}

} // namespace

TEST_F(InspectorTest, ShowingAndRefreshingNeverDirties) {
  const DMGProject before = state.project();
  for (BackgroundKind kind : allCases<BackgroundKind>()) {
    state.editProject([&](DMGProject &p) { p.backgroundKind = kind; });
    for (int tab : {0, 1, 2, 3, 4, 5, -1, 0}) {
      state.setInspectorTab(InspectorTab(tab));
      state.notifyChanged();
      settle();
    }
  }
  state.editProject([&](DMGProject &p) { p.backgroundKind = before.backgroundKind; });
  // Entering and leaving a field without typing stores nothing.
  for (NumberField *field : view->form()->findChildren<NumberField *>()) {
    field->setFocus();
    emit field->editingFinished();
  }
  theme.setTheme(AppTheme::midnight);
  settle();
  EXPECT_FALSE(state.isDirty());
  EXPECT_EQ(state.project(), before);
}

TEST_F(InspectorTest, EachEditWritesItsOneFieldAndDirties) {
  const QColor red = QColor::fromRgbF(1, 0, 0);
  const std::vector<Edit> edits = {
      {"typed Left beyond its range",
       [](auto &t) { t.type(t.template named<NumberField>("Left:"), "5000"); },
       [](DMGProject &p) { p.windowLeft = 5000; }},
      {"typed Top", [](auto &t) { t.type(t.template named<NumberField>("Top:"), "0"); },
       [](DMGProject &p) { p.windowTop = 0; }},
      {"typed Width beyond its range",
       [](auto &t) { t.type(t.template named<NumberField>("Width:"), "2000"); },
       [](DMGProject &p) { p.windowWidth = 2000; }},
      {"typed Height below its range",
       [](auto &t) { t.type(t.template named<NumberField>("Height:"), "150.5"); },
       [](DMGProject &p) { p.windowHeight = 150.5; }},
      {"Left stepper up", [](auto &t) { t.template named<Stepper>("Left:")->upButton()->click(); },
       [](DMGProject &p) { p.windowLeft += 10; }},
      {"Height stepper down",
       [](auto &t) { t.template named<Stepper>("Height:")->downButton()->click(); },
       [](DMGProject &p) { p.windowHeight -= 10; }},
      {"typed negative angle",
       [](auto &t) { t.type(t.template named<NumberField>("Angle"), "-45"); },
       [](DMGProject &p) { p.gradientAngle = -45; }},
      {"typed angle above a turn",
       [](auto &t) { t.type(t.template named<NumberField>("Angle"), "720"); },
       [](DMGProject &p) { p.gradientAngle = 720; }},
      {"start colour",
       [&](auto &t) {
         t.view->form()->template findChildren<ColorSwatch *>().at(0)->chooseColor(red);
       },
       [](DMGProject &p) {
         p.gradientStart = {1, 0, 0, 1};
       }},
      {"end colour",
       [&](auto &t) {
         t.view->form()->template findChildren<ColorSwatch *>().at(1)->chooseColor(red);
       },
       [](DMGProject &p) {
         p.gradientEnd = {1, 0, 0, 1};
       }},
      // The kind, then the picture path it clears.
      {"solid colour kind", [](auto &t) { pick(t, BackgroundKind::color); },
       [](DMGProject &p) { p.backgroundKind = BackgroundKind::color; }, 2},
  };
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.name);
    expectEdit([] {}, [&] { edit.act(*this); }, edit.expected, edit.writes);
  }
}

TEST_F(InspectorTest, StepperStopsAtItsBoundsButTypedValuesStay) {
  setProject([](DMGProject &p) { p.windowLeft = 3000; });
  auto *left = named<Stepper>("Left:");
  EXPECT_FALSE(left->upButton()->isEnabled());
  left->stepUp();
  EXPECT_EQ(state.project().windowLeft, 3000);
  EXPECT_FALSE(state.isDirty());

  type(named<NumberField>("Left:"), "5000");
  EXPECT_EQ(state.project().windowLeft, 5000);
  EXPECT_EQ(named<NumberField>("Left:")->text(), "5000");
  // Stepping from beyond the range comes back to its bound.
  left->downButton()->click();
  EXPECT_EQ(state.project().windowLeft, 3000);
  left->downButton()->click();
  EXPECT_EQ(state.project().windowLeft, 2990);
}

TEST_F(InspectorTest, TextThatIsNoFiniteNumberStoresNothing) {
  const DMGProject before = state.project();
  auto *width = named<NumberField>("Width:");
  for (const char *text : {"abc", "inf", "-inf", "nan", "NaN", "", "1e999", "12abc", "1..2"}) {
    SCOPED_TRACE(text);
    type(width, text);
    EXPECT_EQ(state.project(), before);
    EXPECT_FALSE(state.isDirty());
    EXPECT_EQ(width->text(), NumberField::format(before.windowWidth));
  }
}

TEST_F(InspectorTest, NumbersFollowTheCurrentLocale) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  state.notifyChanged();
  setProject([](DMGProject &p) { p.gradientAngle = 22.5; });
  auto *angle = named<NumberField>("Angle");
  EXPECT_EQ(angle->text(), "22,5");
  type(angle, "1234,75");
  EXPECT_EQ(state.project().gradientAngle, 1234.75);
  QLocale::setDefault(previous);
}

TEST(ProjectBindingTest, WritesEvenAnEqualValueAndDirties) {
  FakePlatformUi ui;
  AppState state(ui);
  const auto left = ProjectBinding::bind(state, &DMGProject::windowLeft);
  ChangeRecorder changes(state);
  left.set(left.get());
  EXPECT_EQ(changes.fields, (std::vector<Field>{Field::project, Field::isDirty}));
  EXPECT_TRUE(state.isDirty());
}

TEST(ProjectBindingTest, ColoursAreStoredInSrgbAndAnInvalidOneAsWhite) {
  FakePlatformUi ui;
  AppState state(ui);
  const auto colour = ProjectBinding::bindColor(state, &DMGProject::backgroundColor);
  colour.set(QColor::fromHsvF(0, 1, 1)); // pure red in another model
  EXPECT_EQ(state.project().backgroundColor, (CodableColor{1, 0, 0, 1}));
  colour.set(QColor());
  EXPECT_EQ(state.project().backgroundColor, (CodableColor{1, 1, 1, 1}));
  EXPECT_TRUE(state.isDirty());
  EXPECT_EQ(colour.get(), QColor(Qt::white));
}
