#include "preftabbutton.h"

#include "theme/asseticon.h"
#include "theme/symbolimage.h"
#include "theme/textstyles.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int paddingX = 10;
constexpr int paddingY = 8;
constexpr int symbolFrame = 18;
constexpr int symbolSize = 14;
constexpr int spacing = 8;

QFont titleFont(bool selected) {
  return TextStyles::system(12, selected ? QFont::DemiBold : QFont::Normal);
}

} // namespace

PrefTabButton::PrefTabButton(const QString &symbol, const QString &title, QColor accent,
                             QWidget *parent)
    : QAbstractButton(parent), mSymbol(symbol), mAccent(accent) {
  setText(title);
  setToolTip(title);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PrefTabButton::setSelected(bool selected) {
  if (selected == mSelected)
    return;
  mSelected = selected;
  update();
}

QSize PrefTabButton::sizeHint() const {
  const int line = qMax(symbolSize, QFontMetrics(titleFont(true)).height());
  return {paddingX * 2 + symbolFrame + spacing +
              QFontMetrics(titleFont(true)).horizontalAdvance(text()),
          paddingY * 2 + line};
}

void PrefTabButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (mSelected) {
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(background, mAccent);
  }
  const QColor primary = palette().color(QPalette::WindowText);
  const QRectF content = QRectF(rect()).adjusted(paddingX, paddingY, -paddingX, -paddingY);
  const QRectF symbolBox(content.left() + (symbolFrame - symbolSize) / 2.0,
                         content.center().y() - symbolSize / 2.0, symbolSize, symbolSize);
  SymbolImage::paint(painter, mSymbol, symbolBox,
                     mSelected ? QColor(Qt::white) : AssetIcon::secondaryColor());

  const QFont font = titleFont(mSelected);
  painter.setFont(font);
  painter.setPen(mSelected ? QColor(Qt::white) : primary);
  const QRectF textBox = content.adjusted(symbolFrame + spacing, 0, 0, 0);
  painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(textBox.width())));
}
