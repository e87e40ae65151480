#include "boundcontrols.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>

#include <algorithm>
#include <cmath>

QCheckBox *BoundControls::checkBox(FormView &form, const QString &text,
                                   const Binding<bool> &value) {
  auto *box = new QCheckBox(text);
  QObject::connect(box, &QCheckBox::clicked, box, [value](bool checked) { value.set(checked); });
  form.onRefresh(box, [box, value] { box->setChecked(value.get()); });
  return box;
}

namespace {

// Text that clicks its checkbox, as the checkbox's own text would.
class CheckBoxText : public QLabel {
public:
  CheckBoxText(const QString &text, QCheckBox *box) : QLabel(text), mBox(box) { setWordWrap(true); }

protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && mBox->isEnabled())
      mBox->click();
  }

private:
  QCheckBox *mBox;
};

} // namespace

QWidget *BoundControls::wrappingCheckBox(FormView &form, const QString &text,
                                         const Binding<bool> &value) {
  QCheckBox *box = checkBox(form, QString(), value);
  box->setAccessibleName(text);
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(box, 0, Qt::AlignTop);
  layout->addWidget(new CheckBoxText(text, box), 1);
  return row;
}

namespace {

QLineEdit *storingField(FormView &form, const Binding<QString> &value) {
  auto *field = new QLineEdit;
  QObject::connect(field, &QLineEdit::textEdited, field,
                   [value](const QString &text) { value.set(text); });
  // Setting the same text again would move the cursor while the user types.
  form.onRefresh(field, [field, value] {
    const QString stored = value.get();
    if (field->text() == stored)
      return;
    field->setText(stored);
    // Outside editing a text too long for the field shows its beginning.
    if (!field->hasFocus())
      field->setCursorPosition(0);
  });
  return field;
}

} // namespace

QLineEdit *BoundControls::textField(FormView &form, const QString &placeholder,
                                    const Binding<QString> &value) {
  QLineEdit *field = storingField(form, value);
  field->setPlaceholderText(placeholder);
  return field;
}

QLineEdit *BoundControls::secureField(FormView &form, const Binding<QString> &value) {
  QLineEdit *field = storingField(form, value);
  // Password echo also keeps the text from being copied or dragged out.
  field->setEchoMode(QLineEdit::Password);
  field->setContextMenuPolicy(Qt::NoContextMenu);
  return field;
}

QSlider *BoundControls::slider(FormView &form, const Binding<double> &value, double lower,
                               double upper, double step) {
  auto *control = new QSlider(Qt::Horizontal);
  const int steps = int(std::lround((upper - lower) / step));
  control->setRange(0, steps);
  control->setPageStep(std::max(1, steps / 10));
  QObject::connect(control, &QSlider::valueChanged, control, [value, lower, step](int position) {
    // Rounded to nine decimals so that whole steps give the values they name (1, not
    // 1.0000000000000002).
    value.set(std::round((lower + position * step) * 1e9) / 1e9);
  });
  form.onRefresh(control, [control, value, lower, step, steps] {
    const double position = std::round((value.get() - lower) / step);
    const QSignalBlocker quiet(control);
    control->setValue(std::isnan(position) ? 0 : int(std::clamp(position, 0.0, double(steps))));
  });
  return control;
}

void BoundControls::setDimmed(QWidget *widget, bool dimmed) {
  auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(dimmed ? 0.5 : 1.0);
}
