#include "tabbutton.h"

#include "painteffects.h"
#include "theme/asseticon.h"
#include "theme/colorblend.h"

#include "theme/textstyles.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVariantAnimation>

namespace {

constexpr qreal verticalPadding = 10;
constexpr qreal horizontalPadding = 2;
constexpr qreal spacing = 4;
constexpr int textFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

using ColorBlend::mix;
using ColorBlend::withAlpha;

TabButton::TabButton(TabInfo tab, QWidget *parent)
    : QAbstractButton(parent), mTab(std::move(tab)), mAnimation(new QVariantAnimation(this)) {
  setToolTip(mTab.help);
  setText(mTab.title);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A spring of response 0.28 s and damping 0.78 overshoots a little and settles.
  mAnimation->setDuration(380);
  QEasingCurve spring(QEasingCurve::OutBack);
  spring.setOvershoot(0.9);
  mAnimation->setEasingCurve(spring);
  connect(mAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    mProgress = value.toReal();
    update();
  });
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setOffset(0, 1);
  shadow->setBlurRadius(10);
  shadow->setColor(withAlpha(mTab.color, 0.2));
  shadow->setEnabled(false);
  setGraphicsEffect(shadow);
}

void TabButton::setSelected(bool selected) {
  graphicsEffect()->setEnabled(selected);
  if (selected == mSelected)
    return;
  mSelected = selected;
  mAnimation->stop();
  if (!isVisible()) {
    mProgress = selected ? 1 : 0;
    update();
    return;
  }
  mAnimation->setStartValue(mProgress);
  mAnimation->setEndValue(selected ? 1.0 : 0.0);
  mAnimation->start();
}

QFont TabButton::titleFont(qreal width) const {
  const qreal textWidth = width - 2 * horizontalPadding;
  QFont font;
  for (int size = 11; size >= 11 * 0.75; --size) {
    font = TextStyles::system(size, QFont::Bold);
    const QFontMetricsF metrics(font);
    const QRectF needed =
        metrics.boundingRect(QRectF(0, 0, textWidth, 1000), textFlags, mTab.title);
    if (needed.width() <= textWidth + 0.5 && needed.height() <= 2 * metrics.lineSpacing() + 0.5)
      break;
  }
  return font;
}

QRectF TabButton::titleRect(qreal width, const QFont &font) const {
  const QFontMetricsF metrics(font);
  const qreal textWidth = width - 2 * horizontalPadding;
  const QRectF needed = metrics.boundingRect(QRectF(0, 0, textWidth, 1000), textFlags, mTab.title);
  const qreal height = qMin(needed.height(), 2 * metrics.lineSpacing());
  return {horizontalPadding, verticalPadding + iconSide + spacing, textWidth, height};
}

int TabButton::heightForWidth(int width) const {
  const QRectF title = titleRect(width, titleFont(width));
  return qCeil(title.bottom() + verticalPadding);
}

QSize TabButton::sizeHint() const {
  return {84, heightForWidth(84)};
}

void TabButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal p = mProgress;
  const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  QPainterPath shape;
  shape.addRoundedRect(frame, 10, 10);
  painter.fillPath(shape, withAlpha(mTab.color, 0.16 * qBound(0.0, p, 1.0)));
  painter.setPen(QPen(withAlpha(mTab.color, 0.7 * qBound(0.0, p, 1.0)), 1.5));
  painter.drawPath(shape);

  // The selection bar at the leading edge.
  const QRectF bar(2, 10, 3.5, height() - 20);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(mTab.color, qBound(0.0, p, 1.0)));
  painter.drawRoundedRect(bar, 1.75, 1.75);

  const qreal ratio = devicePixelRatioF();
  const QImage icon = PaintEffects::saturated(
      AssetIcon(mTab.asset, mTab.fallback, iconSide, mTab.color).image(ratio), 0.35 + 0.65 * p);
  const qreal scale = 0.94 + 0.12 * p;
  const QPointF centre(width() / 2.0, verticalPadding + iconSide / 2);
  painter.save();
  painter.translate(centre);
  painter.scale(scale, scale);
  painter.setOpacity(qBound(0.0, 0.55 + 0.45 * p, 1.0));
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QPointF(-iconSide / 2, -iconSide / 2), icon);
  painter.restore();

  const QFont font = titleFont(width());
  painter.setFont(font);
  const QColor rest = withAlpha(QGuiApplication::palette().color(QPalette::WindowText), 0.78);
  painter.setPen(mix(rest, mTab.color, qBound(0.0, p, 1.0)));
  painter.drawText(titleRect(width(), font), textFlags, mTab.title);
}
