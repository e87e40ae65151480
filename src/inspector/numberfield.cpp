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
  // At most three fraction digits, so that a dragged size fits the field; beyond 1e15 a double
  // has no fraction digits left to round.
  if (std::abs(value) < 1e15) {
    value = std::round(value * 1000) / 1000;
    if (value == 0)
      value = 0; // no "-0"
  }
  return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}
