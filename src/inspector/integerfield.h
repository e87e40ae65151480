#pragma once

#include "projectbinding.h"

#include <QLineEdit>

#include <optional>

// A text field that edits a whole number in the user's current locale. A typed integer is
// stored unchanged when editing ends (Return or leaving the field); text that is no integer
// stores nothing and the field shows the stored value again.
class IntegerField : public QLineEdit {
  Q_OBJECT

public:
  IntegerField(Binding<qint64> value, int width, QWidget *parent = nullptr);

  // Shows the stored value, unless the user is typing a new one.
  void refresh();

  static std::optional<qint64> parse(const QString &text);
  static QString format(qint64 value);

private:
  void commit();

  Binding<qint64> mValue;
};
