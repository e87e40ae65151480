#include "integerfield.h"

#include <QLocale>

IntegerField::IntegerField(Binding<qint64> value, int width, QWidget *parent)
    : BoundNumberField(std::move(value), width, parent) {}

std::optional<qint64> IntegerField::parse(const QString &text) {
  bool ok = false;
  const qint64 value = QLocale().toLongLong(text.trimmed(), &ok);
  if (!ok)
    return std::nullopt;
  return value;
}

QString IntegerField::format(qint64 value) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value);
}
