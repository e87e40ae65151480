#pragma once

#include "boundnumberfield.h"

#include <optional>

// A text field that edits a number in the user's current locale. A typed number is stored as
// typed when editing ends (Return or leaving the field), whatever its size; text that is not a
// finite number stores nothing and the field shows the stored value again.
class NumberField : public BoundNumberField<NumberField, double> {
  Q_OBJECT

public:
  NumberField(Binding<double> value, int width, QWidget *parent = nullptr);

  // A finite number written in the current locale; none for anything else.
  static std::optional<double> parse(const QString &text);
  // Rounded to at most three fraction digits; the stored value is not changed by showing it.
  static QString format(double value);
};
