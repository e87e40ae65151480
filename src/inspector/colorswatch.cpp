#include "colorswatch.h"

#include "formrows.h"
#include "formview.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

ColorSwatch::ColorSwatch(FormView &form, Binding<QColor> color, QWidget *parent)
    : QAbstractButton(parent), mColor(std::move(color)) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, &ColorSwatch::openDialog);
  form.onRefresh(this, [this] { update(); });
}

void ColorSwatch::chooseColor(const QColor &color) {
  mColor.set(color);
}

void ColorSwatch::openDialog() {
  const QColor chosen = QColorDialog::getColor(color(), this);
  if (chosen.isValid())
    chooseColor(chosen);
}

void ColorSwatch::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(frame, 4, 4);
  painter.fillPath(outline, palette().color(QPalette::Button));
  QPainterPath well;
  well.addRoundedRect(frame.adjusted(3, 3, -3, -3), 2, 2);
  QColor shown = color();
  shown.setAlphaF(1);
  painter.fillPath(well, shown);
  painter.setPen(QPen(FormRows::separatorColor(), 1));
  painter.drawPath(outline);
  if (isDown()) {
    painter.fillPath(outline, QColor(0, 0, 0, 40));
  }
}
