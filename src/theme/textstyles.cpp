#include "textstyles.h"

#include <QFontDatabase>

namespace TextStyles {

QFont system(qreal size, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(qMax(1, qRound(size)));
  font.setWeight(weight);
  return font;
}

QFont monospaced(qreal size) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(qMax(1, qRound(size)));
  return font;
}

QFont caption() {
  return system(10);
}
QFont caption2() {
  return system(10, QFont::Medium);
}
QFont callout() {
  return system(12);
}
QFont body() {
  return system(13);
}
QFont headline() {
  return system(13, QFont::Bold);
}
QFont title3() {
  return system(15);
}
QFont title2() {
  return system(17);
}
QFont title() {
  return system(22);
}

} // namespace TextStyles
