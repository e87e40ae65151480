#include "inspector/numberfield.h"

#include <gtest/gtest.h>

TEST(NumberField, ALongNumberIsShownFromItsStart) {
  double value = 177.78286270812345;
  NumberField field({[&] { return value; }, [&](const double &v) { value = v; }}, 70);
  field.show();
  field.refresh();
  EXPECT_EQ(field.text(), NumberField::format(value));
  // A field too narrow for the whole number shows its first digits, not its last.
  EXPECT_EQ(field.cursorPosition(), 0);
  value = 145.50733008764123;
  field.refresh();
  EXPECT_EQ(field.cursorPosition(), 0);
}

// A dragged overlay gets sizes with long fractions; the field shows them rounded to three
// fraction digits, so the number fits, while the stored value stays as it was.
TEST(NumberField, FractionsAreShownToThreeDigitsAndFit) {
  const struct {
    double value;
    QString shown;
  } cases[] = {
      {249.26829268292684, "249.268"},
      {109.41463414634146, "109.415"},
      {600, "600"},
      {-12.5, "-12.5"},
      {-0.0001, "0"},
      {1e20, "100000000000000000000"},
  };
  for (const auto &c : cases) {
    double value = c.value;
    NumberField field({[&] { return value; }, [&](const double &v) { value = v; }}, 70);
    field.show();
    field.refresh();
    EXPECT_EQ(field.text().toStdString(), c.shown.toStdString()) << c.value;
    EXPECT_EQ(value, c.value);
    if (c.shown.size() <= 7) {
      EXPECT_LE(field.fontMetrics().horizontalAdvance(field.text()),
                field.contentsRect().width() - 4)
          << c.value;
    }
  }
}
