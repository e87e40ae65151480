#pragma once

#include "formview.h"
#include "projectbinding.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QString>
#include <QVBoxLayout>

#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QSlider;

// Controls bound to one value each. They show the value on every refresh of their form without
// writing it, and write it (marking the document dirty through the binding) only when the user
// acts on them.
namespace BoundControls {

template <typename T> using Choices = std::vector<std::pair<QString, T>>;

// A checkbox; a click stores the new state.
QCheckBox *checkBox(FormView &form, const QString &text, const Binding<bool> &value);

// A checkbox whose text wraps onto more lines when the form is narrow; clicking the text
// clicks the box, whose accessible name is the text.
QWidget *wrappingCheckBox(FormView &form, const QString &text, const Binding<bool> &value);

// A text field that stores its text on every keystroke.
QLineEdit *textField(FormView &form, const QString &placeholder, const Binding<QString> &value);

// A text field that never shows its characters (nor lets them be copied) and stores on every
// keystroke.
QLineEdit *secureField(FormView &form, const Binding<QString> &value);

// A slider over lower…upper that moves in whole steps; a stored value between steps shows at
// the nearest one until the slider is moved.
QSlider *slider(FormView &form, const Binding<double> &value, double lower, double upper,
                double step);

// A pop-up menu of the choices in order. A stored value that matches no choice selects no
// entry; choosing an entry stores its value, also when it is the one already stored.
template <typename T>
QComboBox *picker(FormView &form, const Choices<T> &choices, const Binding<T> &value) {
  auto *box = new QComboBox;
  for (const auto &choice : choices)
    box->addItem(choice.first);
  QObject::connect(box, &QComboBox::activated, box, [choices, value](int index) {
    if (index >= 0 && index < int(choices.size()))
      value.set(choices[index].second);
  });
  form.onRefresh(box, [box, choices, value] {
    const T current = value.get();
    int shown = -1;
    for (int i = 0; i < int(choices.size()) && shown < 0; ++i)
      if (choices[i].second == current)
        shown = i;
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(shown);
  });
  return box;
}

// Radio buttons for the choices, stacked vertically.
template <typename T>
QWidget *radioGroup(FormView &form, const Choices<T> &choices, const Binding<T> &value) {
  auto *group = new QWidget;
  auto *column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto *buttons = new QButtonGroup(group);
  for (int i = 0; i < int(choices.size()); ++i) {
    auto *button = new QRadioButton(choices[i].first);
    buttons->addButton(button, i);
    column->addWidget(button);
    QObject::connect(button, &QRadioButton::clicked, button,
                     [value, chosen = choices[i].second] { value.set(chosen); });
  }
  form.onRefresh(group, [buttons, choices, value] {
    const T current = value.get();
    // A value that matches no choice leaves every button clear.
    buttons->setExclusive(false);
    for (int i = 0; i < int(choices.size()); ++i)
      buttons->button(i)->setChecked(choices[i].second == current);
    buttons->setExclusive(true);
  });
  return group;
}

// One choice per case of an option enumeration, showing the case's display name.
template <typename E> Choices<E> enumChoices() {
  Choices<E> choices;
  for (E option : allCases<E>())
    choices.emplace_back(displayName(option), option);
  return choices;
}

// A widget drawn at full opacity, or at half when dimmed.
void setDimmed(QWidget *widget, bool dimmed);

} // namespace BoundControls
