#include "buildbutton.h"

#include "formrows.h"
#include "l10n/l10n.h"
#include "painteffects.h"
#include "theme/asseticon.h"
#include "theme/colorblend.h"
#include "theme/iconnames.h"
#include "theme/textstyles.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVariantAnimation>

namespace {

constexpr qreal iconSide = 56;
constexpr qreal iconFrame = 58;
constexpr qreal verticalPadding = 8;
constexpr qreal spacing = 4;
constexpr qreal titleSize = 12;

} // namespace

using ColorBlend::mix;
using ColorBlend::withAlpha;

BuildButton::BuildButton(QColor accent, QWidget *parent)
    : QAbstractButton(parent), mAccent(accent), mAnimation(new QVariantAnimation(this)) {
  setText(L10n::t("toolbar.build"));
  setToolTip(text());
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  mAnimation->setDuration(180);
  mAnimation->setEasingCurve(QEasingCurve::OutQuad);
  connect(mAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    mLight = value.toReal();
    update();
  });
}

void BuildButton::setHovering(bool hovering) {
  mHovering = hovering;
  animateLight();
}

void BuildButton::setBuilding(bool building) {
  mBuilding = building;
  setEnabled(!building);
  animateLight();
}

void BuildButton::animateLight() {
  const qreal target = isLit() ? 1 : 0;
  mAnimation->stop();
  if (mLight == target)
    return update();
  mAnimation->setStartValue(mLight);
  mAnimation->setEndValue(target);
  mAnimation->start();
}

void BuildButton::enterEvent(QEnterEvent *event) {
  setHovering(true);
  QAbstractButton::enterEvent(event);
}

void BuildButton::leaveEvent(QEvent *event) {
  setHovering(false);
  QAbstractButton::leaveEvent(event);
}

QSize BuildButton::sizeHint() const {
  const QFontMetricsF metrics(TextStyles::system(titleSize, QFont::Bold));
  return {84, qCeil(2 * verticalPadding + iconFrame + spacing + metrics.height())};
}

void BuildButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal lit = mLight;
  const QColor glow = glowColor();
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(glow, 0.08 * lit));
  painter.drawRoundedRect(QRectF(rect()), 10, 10);

  const qreal ratio = devicePixelRatioF();
  QImage icon = AssetIcon(IconNames::buildTool, "hammer.fill", iconSide, mAccent).image(ratio);
  if (mBuilding)
    icon = PaintEffects::saturated(icon, 0.3);
  const QPointF centre(width() / 2.0, verticalPadding + iconFrame / 2);
  const QPointF iconCorner(-iconSide / 2, -iconSide / 2);
  painter.save();
  painter.translate(centre);
  const qreal scale = 1 + 0.04 * lit;
  painter.scale(scale, scale);
  if (lit > 0) {
    PaintEffects::paintGlow(painter, icon, iconCorner, withAlpha(glow, 0.95 * lit), 8);
    PaintEffects::paintGlow(painter, icon, iconCorner, withAlpha(glow, 0.55 * lit), 16);
  }
  painter.setOpacity(mBuilding ? 0.4 : 1);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(iconCorner, icon);
  painter.setOpacity(1);
  if (lit > 0) {
    // The border along the inside of the icon's frame, from the top-leading corner.
    const QRectF border(-iconFrame / 2 + 0.8, -iconFrame / 2 + 0.8, iconFrame - 1.6,
                        iconFrame - 1.6);
    QLinearGradient stroke(border.topLeft(), border.bottomRight());
    stroke.setColorAt(0, withAlpha(glow, lit));
    stroke.setColorAt(0.5, withAlpha(glow, 0.35 * lit));
    stroke.setColorAt(1, withAlpha(glow, lit));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(stroke), 1.6 * lit));
    painter.drawRoundedRect(border, 14, 14);
  }
  painter.restore();

  const QFont font = TextStyles::system(titleSize, QFont::Bold);
  const QRectF titleBox(2, verticalPadding + iconFrame + spacing, width() - 4,
                        QFontMetricsF(font).height());
  QColor titleColor;
  if (mBuilding) {
    titleColor = withAlpha(FormRows::secondaryColor(), 0.5);
  } else {
    const QColor rest = withAlpha(QGuiApplication::palette().color(QPalette::WindowText), 0.78);
    titleColor = mix(rest, withAlpha(glow, 0.95), lit);
  }
  if (lit > 0) {
    QImage title(titleBox.size().toSize() * ratio, QImage::Format_ARGB32_Premultiplied);
    title.fill(Qt::transparent);
    title.setDevicePixelRatio(ratio);
    QPainter text(&title);
    text.setFont(font);
    text.setPen(Qt::white);
    text.drawText(QRectF(QPointF(), titleBox.size()), Qt::AlignCenter, this->text());
    text.end();
    PaintEffects::paintGlow(painter, title, titleBox.topLeft(), withAlpha(glow, 0.7 * lit), 6);
  }
  painter.setFont(font);
  painter.setPen(titleColor);
  painter.drawText(titleBox, Qt::AlignCenter, text());
}
