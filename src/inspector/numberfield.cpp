#include "numberfield.h"

#include <QLocale>

#include <cmath>

NumberField::NumberField(Binding<double> value, int width, QWidget *parent)
    : BoundNumberField(std::move(value), width, parent) {}

std::optional<double> NumberField::parse(const QString &text) {
  bool ok = false;
  const double value = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(value))
    return std::nullopt;
  return value;
}

QString NumberField::format(double value) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}
