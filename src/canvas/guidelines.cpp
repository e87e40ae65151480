#include "guidelines.h"

#include <QPainter>

GuideLines::GuideLines(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GuideLines::setGuides(const QList<AlignGuide> &guides) {
  mGuides = guides;
  update();
}

void GuideLines::setScale(qreal scale) {
  mScale = scale;
  update();
}

void GuideLines::paintEvent(QPaintEvent *) {
  if (mGuides.isEmpty())
    return;
  QPainter painter(this);
  const QColor colour = QColor::fromRgbF(1.0f, 0.19f, 0.45f);
  for (const AlignGuide &guide : mGuides) {
    const double at = guide.pos * mScale;
    if (guide.vertical)
      painter.fillRect(QRectF(at - 0.5, 0, 1, height()), colour);
    else
      painter.fillRect(QRectF(0, at - 0.5, width(), 1), colour);
  }
}
