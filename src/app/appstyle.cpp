#include "appstyle.h"

#include "theme/colorblend.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QColor AppStyle::indicatorOutline(const QPalette &palette) {
  return ColorBlend::mix(palette.color(QPalette::Base), palette.color(QPalette::Text), 0.45);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                             QPainter *painter, const QWidget *widget) const {
  if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
    return QProxyStyle::drawPrimitive(element, option, painter, widget);

  const QPalette &palette = option->palette;
  const bool on = option->state & State_On;
  const bool partly = option->state & State_NoChange;
  const QColor tint = palette.color(QPalette::Active, QPalette::Highlight);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (!(option->state & State_Enabled))
    painter->setOpacity(0.5);
  const qreal side = qMin(option->rect.width(), option->rect.height()) - 1;
  const QRectF box(QPointF(option->rect.x() + 0.5, option->rect.y() + 0.5), QSizeF(side, side));
  const QColor field = palette.color(QPalette::Base);

  if (element == PE_IndicatorRadioButton) {
    painter->setPen(QPen(on ? tint : indicatorOutline(palette), 1));
    painter->setBrush(field);
    painter->drawEllipse(box);
    if (on) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(tint);
      const qreal dot = side * 0.5;
      painter->drawEllipse(QRectF(box.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
    }
    painter->restore();
    return;
  }

  const bool marked = on || partly;
  painter->setPen(QPen(marked ? tint.darker(115) : indicatorOutline(palette), 1));
  painter->setBrush(marked ? tint : field);
  painter->drawRoundedRect(box, 3, 3);
  if (marked) {
    painter->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    const auto at = [&box](qreal x, qreal y) {
      return QPointF(box.x() + x * box.width(), box.y() + y * box.height());
    };
    if (partly && !on) {
      painter->drawLine(at(0.27, 0.5), at(0.73, 0.5));
    } else {
      QPainterPath check;
      check.moveTo(at(0.25, 0.52));
      check.lineTo(at(0.43, 0.7));
      check.lineTo(at(0.76, 0.3));
      painter->drawPath(check);
    }
  }
  painter->restore();
}
