#include "numberfield.h"

#include <QLocale>

#include <cmath>

NumberField::NumberField(Binding<double> value, int width, QWidget *parent)
    : QLineEdit(parent), mValue(std::move(value)) {
  setFixedWidth(width);
  connect(this, &QLineEdit::editingFinished, this, &NumberField::commit);
}

void NumberField::refresh() {
  if (!isModified())
    setText(format(mValue.get()));
}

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

void NumberField::commit() {
  if (!isModified())
    return;
  const auto typed = parse(text());
  setModified(false);
  if (typed)
    mValue.set(*typed);
  refresh();
}
