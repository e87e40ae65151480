#include "tabfixture.h"

#include "inspector/iconlabelstab.h"

TEST(IconLabelsTest, TextSizeLabelTruncatesToAWholeNumber) {
  const std::vector<std::pair<double, QString>> cases = {
      {12, "Text size: 12 px"},         {12.7, "Text size: 12 px"}, {12.5, "Text size: 12 px"},
      {16, "Text size: 16 px"},         {-0.5, "Text size: 0 px"},  {1e19, "Text size: – px"},
      {std::nan(""), "Text size: – px"}};
  for (const auto &[size, label] : cases)
    EXPECT_EQ(IconLabelsTab::textSizeLabel(size), label) << size;
}

TEST_F(TabTest, IconLabelsTabEditsTheSameFieldsAsTheWindowOptions) {
  for (int tab : {4, 5, -1}) {
    showTab(InspectorTab(tab));
    EXPECT_EQ(visibleTexts().front(), "ICON LABELS") << tab;
  }
  setProject([](DMGProject &p) { p.textSize = 12.5; });
  EXPECT_TRUE(shows("Text size: 12 px"));
  auto *slider = named<QSlider>("Text size");
  slider->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(state.project().textSize, 16);
  EXPECT_TRUE(shows("Text size: 16 px"));
  slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(state.project().textSize, 15);
  EXPECT_TRUE(state.isDirty());

  auto *position = named<QComboBox>("Label position");
  EXPECT_EQ(entries(position), (QStringList{"Bottom", "Right"}));
  choose(position, "Right");
  EXPECT_FALSE(state.project().labelOnBottom);

  showTab(InspectorTab::layout);
  EXPECT_EQ(named<QComboBox>("Label position")->currentText(), "Right");
  EXPECT_EQ(named<QComboBox>("Text size")->currentText(), "15");
}
