#include "canvashint.h"

#include "theme/textstyles.h"

#include <QPainter>

namespace {
constexpr int paddingX = 8;
constexpr int paddingY = 4;
} // namespace

CanvasHint::CanvasHint(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CanvasHint::setText(const QString &text, qreal fontSize) {
  mText = text;
  setFont(TextStyles::system(fontSize));
  const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text);
  setFixedSize(textSize + QSize(2 * paddingX, 2 * paddingY));
  update();
}

void CanvasHint::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect());
  const qreal radius = capsule.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
  painter.drawRoundedRect(capsule, radius, radius);
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, mText);
}
