#pragma once

#include "boundnumberfield.h"

#include <optional>

// A text field that edits a whole number in the user's current locale. A typed integer is
// stored unchanged when editing ends (Return or leaving the field); text that is no integer
// stores nothing and the field shows the stored value again.
class IntegerField : public BoundNumberField<IntegerField, qint64> {
  Q_OBJECT

public:
  IntegerField(Binding<qint64> value, int width, QWidget *parent = nullptr);

  static std::optional<qint64> parse(const QString &text);
  static QString format(qint64 value);
};
