#include "integerfield.h"

#include <QLocale>

IntegerField::IntegerField(Binding<qint64> value, int width, QWidget *parent)
    : QLineEdit(parent), mValue(std::move(value)) {
  setFixedWidth(width);
  connect(this, &QLineEdit::editingFinished, this, &IntegerField::commit);
}

void IntegerField::refresh() {
  if (!isModified())
    setText(format(mValue.get()));
}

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

void IntegerField::commit() {
  if (!isModified())
    return;
  const auto typed = parse(text());
  setModified(false);
  if (typed)
    mValue.set(*typed);
  refresh();
}
