#include "arrangefixture.h"

#include "inspector/alignbutton.h"
#include "state/fontpanelcoordinator.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

struct TextInspectorTest : ArrangeTest {
  QUuid id;

  void SetUp() override {
    ArrangeTest::SetUp();
    id = firstText().id;
    state.selectTextOverlay(id);
    settle();
  }

  const DMGTextOverlay &text() const { return state.project().textOverlays.at(0); }

  // The section's visible items below its title.
  int visibleItems() const {
    QWidget *section = nullptr;
    for (QLabel *label : view->form()->findChildren<QLabel *>())
      if (label->text() == "TEXT" && label->isVisibleTo(view->form()))
        section = label->parentWidget();
    if (!section)
      return -1;
    int shown = 0;
    for (int i = 1; i < section->layout()->count(); ++i)
      if (QWidget *item = section->layout()->itemAt(i)->widget(); item && !item->isHidden())
        ++shown;
    return shown;
  }

  // The symbols of the highlighted alignment buttons.
  QStringList highlighted() const {
    QStringList symbols;
    for (AlignButton *button : view->form()->findChildren<AlignButton *>())
      if (button->isVisibleTo(view->form()) && button->isSelected())
        symbols << button->symbol();
    return symbols;
  }
};

} // namespace

TEST_F(TextInspectorTest, TheShadowSwitchShowsItsFiveRowsAndKeepsTheValues) {
  ASSERT_FALSE(text().shadowEnabled);
  EXPECT_EQ(visibleItems(), 12);
  setProject([](DMGProject &p) { p.textOverlays[0].shadowOffset = 7; });
  setClean();
  named<QCheckBox>("Shadow")->click();
  settle();
  EXPECT_TRUE(text().shadowEnabled);
  EXPECT_TRUE(state.isDirty());
  EXPECT_EQ(visibleItems(), 17);
  EXPECT_EQ(named<NumberField>("Offset:")->text(), "7");
  named<QCheckBox>("Shadow")->click();
  settle();
  EXPECT_EQ(visibleItems(), 12);
  EXPECT_EQ(text().shadowOffset, 7);
}

TEST_F(TextInspectorTest, EachEditWritesItsOneFieldAndDirties) {
  setProject([](DMGProject &p) { p.textOverlays[0].shadowEnabled = true; });
  settle();
  struct Case {
    const char *control;
    std::function<void()> edit;
    std::function<void(DMGTextOverlay &)> expected;
  };
  const Case cases[] = {
      {"Text",
       [&] {
         named<QLineEdit>("Text")->selectAll();
         typeText(named<QLineEdit>("Text"), "Hi");
       },
       [](DMGTextOverlay &t) { t.text = "Hi"; }},
      {"Identifier",
       [&] {
         named<QLineEdit>("Identifier")->selectAll();
         typeText(named<QLineEdit>("Identifier"), "");
         QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
         QCoreApplication::sendEvent(named<QLineEdit>("Identifier"), &erase);
       },
       [](DMGTextOverlay &t) { t.identifier = ""; }},
      {"color", [&] { named<ColorSwatch>("color")->chooseColor(QColor(255, 0, 0)); },
       [](DMGTextOverlay &t) {
         t.color = {1, 0, 0, 1};
       }},
      {"shadowColor", [&] { named<ColorSwatch>("shadowColor")->chooseColor(QColor(0, 0, 255)); },
       [](DMGTextOverlay &t) {
         t.shadowColor = {0, 0, 1, 1};
       }},
      {"Angle:", [&] { type(named<NumberField>("Angle:"), "90"); },
       [](DMGTextOverlay &t) { t.shadowAngle = 90; }},
      {"Blur:", [&] { type(named<NumberField>("Blur:"), "12"); },
       [](DMGTextOverlay &t) { t.shadowBlur = 12; }},
      {"Opacity:", [&] { named<Stepper>("Opacity:")->stepUp(); },
       [](DMGTextOverlay &t) { t.shadowOpacity = 0.3; }},
      {"X:", [&] { type(named<NumberField>("X:"), "12"); }, [](DMGTextOverlay &t) { t.x = 12; }},
      {"H:", [&] { type(named<NumberField>("H:"), "20"); },
       [](DMGTextOverlay &t) { t.height = 20; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.control);
    setClean();
    DMGProject expected = state.project();
    c.edit();
    settle();
    c.expected(expected.textOverlays[0]);
    EXPECT_EQ(state.project(), expected);
    EXPECT_TRUE(state.isDirty());
  }
}

TEST_F(TextInspectorTest, StepsOfTheShadowRows) {
  setProject([](DMGProject &p) {
    p.textOverlays[0].shadowEnabled = true;
    p.textOverlays[0].shadowOpacity = 0.95;
    p.textOverlays[0].shadowAngle = 359.5;
  });
  settle();
  named<Stepper>("Opacity:")->stepUp();
  EXPECT_DOUBLE_EQ(text().shadowOpacity, 1);
  EXPECT_FALSE(named<Stepper>("Opacity:")->upButton()->isEnabled());
  named<Stepper>("Angle:")->stepUp();
  EXPECT_EQ(text().shadowAngle, 360);
}

TEST_F(TextInspectorTest, AlignmentButtonsFollowTheStoredValues) {
  EXPECT_EQ(highlighted(), (QStringList{"text.aligncenter", "align.vertical.center"}));
  QStringList symbols;
  for (AlignButton *button : view->form()->findChildren<AlignButton *>())
    symbols << button->symbol();
  EXPECT_EQ(symbols,
            (QStringList{"text.alignleft", "text.aligncenter", "text.alignright", "text.justify",
                         "align.vertical.top", "align.vertical.center", "align.vertical.bottom"}));
  setClean();
  named<AlignButton>("text.alignright")->click();
  settle();
  EXPECT_EQ(text().horizontalAlignment, TextHorizontalAlignment::right);
  EXPECT_TRUE(state.isDirty());
  named<AlignButton>("align.vertical.bottom")->click();
  settle();
  EXPECT_EQ(text().verticalAlignment, TextVerticalAlignment::bottom);
  EXPECT_EQ(highlighted(), (QStringList{"text.alignright", "align.vertical.bottom"}));
  EXPECT_EQ(named<AlignButton>("text.alignright")->selectionFill().alphaF(), 0.2f);
}

TEST_F(TextInspectorTest, CentringButtonsCentreTheChosenAxes) {
  const QSizeF content = state.project().contentSize();
  struct Case {
    const char *button;
    QRectF before, after;
  };
  const double w = 200, h = 40;
  const double cx = (content.width() - w) / 2, cy = (content.height() - h) / 2;
  const Case cases[] = {
      {"Center H", {5, 30, w, h}, {cx, 30, w, h}},
      {"Center V", {5, 30, w, h}, {5, cy, w, h}},
      {"Center", {5, 30, w, h}, {cx, cy, w, h}},
      // The axis not centred is brought back inside the content area.
      {"Center H", {5, content.height(), w, h}, {cx, content.height() - h, w, h}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    setClean();
    setProject([&](DMGProject &p) { p.textOverlays[0].setBounds(c.before); });
    button(c.button)->click();
    settle();
    EXPECT_EQ(text().bounds(), c.after);
    EXPECT_TRUE(state.isDirty());
    EXPECT_EQ(named<NumberField>("X:")->text(), NumberField::format(c.after.x()));
  }
}

TEST_F(TextInspectorTest, TheFontButtonOpensThePanelForThisOverlay) {
  QLabel *line = named<QLabel>("fontDisplayName");
  // The starter font is not installed here: the line names the face drawn instead.
  EXPECT_EQ(text().fontName, "HelveticaNeue");
  EXPECT_EQ(line->text(), "DejaVu Sans - 12 pt");
  button("Font…")->click();
  ASSERT_EQ(ui.fontPanels.size(), 1u);
  EXPECT_EQ(ui.fontPanels[0].family(), "DejaVu Sans");
  EXPECT_FALSE(state.isDirty());

  const struct {
    const char *family;
    const char *style;
    const char *stored;
    const char *shown;
  } picks[] = {
      {"DejaVu Serif", "Italic", "DejaVuSerif-Italic", "DejaVu Serif Italic - 20 pt"},
      {"DejaVu Sans", "Bold", "DejaVuSans-Bold", "DejaVu Sans Bold - 20 pt"},
      {"DejaVu Sans", "Book", "DejaVuSans", "DejaVu Sans - 20 pt"},
  };
  for (const auto &pick : picks) {
    SCOPED_TRACE(pick.stored);
    QFont picked = QFontDatabase::font(pick.family, pick.style, 12);
    picked.setPointSizeF(19.6);
    FontPanelCoordinator::shared().changeFont(picked);
    settle();
    EXPECT_EQ(text().fontName, pick.stored);
    EXPECT_EQ(text().fontSize, 19.6);
    EXPECT_TRUE(state.isDirty());
    EXPECT_EQ(named<QLabel>("fontDisplayName")->text(), pick.shown);
  }
}

TEST_F(TextInspectorTest, RowsShowTheRealSizeOfASmallBox) {
  setProject([](DMGProject &p) { p.textOverlays[0].setBounds({10, 10, 16, 16}); });
  settle();
  EXPECT_EQ(named<NumberField>("W:")->text(), "16");
  EXPECT_EQ(named<NumberField>("H:")->text(), "16");
  EXPECT_FALSE(state.isDirty());
}
