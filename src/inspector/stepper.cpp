#include "stepper.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(18, 11);
  return button;
}

} // namespace

Stepper::Stepper(Binding<double> value, double lower, double upper, double step, QWidget *parent)
    : QWidget(parent), mValue(std::move(value)), mLower(lower), mUpper(upper), mStep(step),
      mUp(arrowButton(Qt::UpArrow, this)), mDown(arrowButton(Qt::DownArrow, this)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(mUp);
  column->addWidget(mDown);
  connect(mUp, &QToolButton::clicked, this, &Stepper::stepUp);
  connect(mDown, &QToolButton::clicked, this, &Stepper::stepDown);
}

void Stepper::refresh() {
  const double value = mValue.get();
  mUp->setEnabled(!(value >= mUpper));
  mDown->setEnabled(!(value <= mLower));
}

void Stepper::stepBy(int direction) {
  const double value = mValue.get();
  if (direction > 0 ? value >= mUpper : value <= mLower)
    return;
  mValue.set(std::clamp(value + direction * mStep, mLower, mUpper));
}
