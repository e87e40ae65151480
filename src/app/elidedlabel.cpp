#include "elidedlabel.h"

#include <QFontMetricsF>
#include <QtMath>

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {
  // As wide as the whole text where there is room, narrower (and elided) where there is not.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString &text) {
  mFullText = text;
  setToolTip(text);
  updateGeometry();
  elide();
}

QSize ElidedLabel::sizeHint() const {
  // Rounded up: elision measures the unrounded width, so a rounded-down hint would elide.
  const int width = qCeil(QFontMetricsF(font()).horizontalAdvance(mFullText));
  return {width, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  setText(fontMetrics().elidedText(mFullText, Qt::ElideMiddle, width()));
}
