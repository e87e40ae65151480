#include "alignbutton.h"

#include "theme/symbolimage.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal symbolSide = 15;

} // namespace

AlignButton::AlignButton(const QString &symbol, QWidget *parent)
    : QAbstractButton(parent), mSymbol(symbol) {
  setFixedSize(sizeHint());
  setAccessibleName(symbol);
  setFocusPolicy(Qt::TabFocus);
}

void AlignButton::setSelected(bool selected) {
  if (selected == mSelected)
    return;
  mSelected = selected;
  update();
}

QColor AlignButton::selectionFill() const {
  QColor fill = palette().color(QPalette::Highlight);
  fill.setAlphaF(0.2f);
  return fill;
}

void AlignButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (mSelected) {
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(back, selectionFill());
  }
  const QImage symbol = SymbolImage::image(
      mSymbol, symbolSide, palette().color(QPalette::ButtonText), devicePixelRatioF());
  const QPointF corner((width() - symbolSide) / 2, (height() - symbolSide) / 2);
  painter.drawImage(corner, symbol);
}
