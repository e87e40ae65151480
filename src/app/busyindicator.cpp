#include "busyindicator.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int spokes = 12;
}

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent), mTimer(new QTimer(this)) {
  setFixedSize(sizeHint());
  mTimer->setInterval(80);
  connect(mTimer, &QTimer::timeout, this, [this] {
    mStep = (mStep + 1) % spokes;
    update();
  });
}

void BusyIndicator::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  mTimer->start();
}

void BusyIndicator::hideEvent(QHideEvent *event) {
  mTimer->stop();
  QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(QRectF(rect()).center());
  const qreal radius = std::min(width(), height()) / 2.0;
  QColor color = palette().color(QPalette::WindowText);
  for (int i = 0; i < spokes; ++i) {
    // The leading spoke is darkest, the ones behind it fade.
    const int age = (mStep - i + spokes) % spokes;
    color.setAlphaF(float(1.0 - age / double(spokes) * 0.85));
    painter.setPen(QPen(color, radius / 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
    painter.rotate(360.0 / spokes);
  }
}
