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
