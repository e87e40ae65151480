#pragma once

#include "projectbinding.h"

#include <QWidget>

class QToolButton;

// Up and down arrows that move a number by step inside [lower, upper]. An arrow is disabled
// once the value has reached its bound (or lies beyond it); a value outside the range steps to
// the nearer bound.
class Stepper : public QWidget {
  Q_OBJECT

public:
  Stepper(Binding<double> value, double lower, double upper, double step,
          QWidget *parent = nullptr);

  void refresh();
  void stepUp() { stepBy(1); }
  void stepDown() { stepBy(-1); }
  QToolButton *upButton() const { return mUp; }
  QToolButton *downButton() const { return mDown; }

private:
  void stepBy(int direction);

  Binding<double> mValue;
  double mLower;
  double mUpper;
  double mStep;
  QToolButton *mUp;
  QToolButton *mDown;
};
