#pragma once

#include "projectbinding.h"

#include <QLineEdit>

// The part IntegerField and NumberField share: a text field bound to a stored number, written
// with Field::format and read back with Field::parse. A typed number is stored when editing
// ends (Return or leaving the field); text that does not parse stores nothing and the field
// shows the stored value again.
template <class Field, typename T> class BoundNumberField : public QLineEdit {
public:
  // Shows the stored value, unless the user is typing a new one.
  void refresh() {
    if (isModified())
      return;
    setText(Field::format(mValue.get()));
    // Outside editing a number too long for the field shows its first digits.
    if (!hasFocus())
      setCursorPosition(0);
  }

protected:
  BoundNumberField(Binding<T> value, int width, QWidget *parent)
      : QLineEdit(parent), mValue(std::move(value)) {
    setFixedWidth(width);
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
  }

private:
  void commit() {
    if (!isModified())
      return;
    const auto typed = Field::parse(text());
    setModified(false);
    if (typed)
      mValue.set(*typed);
    refresh();
  }

  Binding<T> mValue;
};
