#pragma once

#include "projectbinding.h"

#include <QAbstractButton>

class FormView;

// A colour well 54 × 26 points with a thin rounded border. Clicking it opens the colour
// dialog (without opacity); the colour chosen there is written through the binding, which
// decides what it changes.
class ColorSwatch : public QAbstractButton {
  Q_OBJECT

public:
  ColorSwatch(FormView &form, Binding<QColor> color, QWidget *parent = nullptr);

  QColor color() const { return mColor.get(); }
  // What choosing a colour in the dialog does.
  void chooseColor(const QColor &color);

  QSize sizeHint() const override { return {54, 26}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void openDialog();

  Binding<QColor> mColor;
};
