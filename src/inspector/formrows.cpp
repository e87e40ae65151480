#include "formrows.h"

#include "formview.h"
#include "numberfield.h"
#include "stepper.h"
#include "theme/asseticon.h"
#include "theme/textstyles.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace {

QWidget *column(int spacing, const QList<QWidget *> &rows) {
  auto *box = new QWidget;
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget *row : rows)
    layout->addWidget(row);
  return box;
}

} // namespace

QWidget *FormRows::section(const QString &title, const QList<QWidget *> &rows) {
  QList<QWidget *> all{secondaryLabel(title.toUpper(), TextStyles::system(12, QFont::Bold))};
  all += rows;
  return column(10, all);
}

QWidget *FormRows::labeled(const QString &label, QWidget *content) {
  return column(3, {secondaryLabel(label, TextStyles::system(12)), content});
}

QWidget *FormRows::fieldRow(FormView &form, const QString &label, const Binding<double> &value,
                            double lower, double upper, double step) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  QLabel *title = secondaryLabel(label, TextStyles::callout());
  title->setFixedWidth(60);
  title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto *field = new NumberField(value, 70);
  auto *stepper = new Stepper(value, lower, upper, step);
  field->setAccessibleName(label);
  stepper->setAccessibleName(label);
  layout->addWidget(title);
  layout->addWidget(field);
  layout->addWidget(stepper);
  layout->addStretch(1);
  form.onRefresh(row, [field, stepper] {
    field->refresh();
    stepper->refresh();
  });
  return row;
}

QWidget *FormRows::divider() {
  auto *line = new QFrame;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, separatorColor());
  line->setPalette(palette);
  return line;
}

QLabel *FormRows::secondaryLabel(const QString &text, const QFont &font) {
  auto *label = new QLabel(text);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, secondaryColor());
  label->setPalette(palette);
  return label;
}

QColor FormRows::secondaryColor() {
  return AssetIcon::secondaryColor();
}

QColor FormRows::separatorColor() {
  QColor color = QGuiApplication::palette().color(QPalette::WindowText);
  color.setAlphaF(0.15);
  return color;
}
