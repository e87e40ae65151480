#include "toolbutton.h"

#include "canvas/dropshadow.h"
#include "theme/asseticon.h"
#include "theme/colorblend.h"
#include "theme/textstyles.h"
#include "theme/thememanager.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Every tool of the column is compact.
constexpr qreal iconSide = 46;
constexpr qreal fullTitleSize = 11;
constexpr int paddingY = 10;
// When the column is short, the title shrinks to 0.8 of its size, then the padding gives way.
constexpr qreal smallestTitleSize = 9; // 0.8 of the full size, in whole pixels
constexpr int minPaddingY = 3;
constexpr int paddingX = 4;
constexpr int spacing = 4;
constexpr qreal cornerRadius = 10;
constexpr qreal barWidth = 3.5;
constexpr int titleLines = 2;

} // namespace

using ColorBlend::mix;
using ColorBlend::withAlpha;

ToolButton::ToolButton(ThemeManager &theme, const QString &title, QString asset, QString fallback,
                       QColor tint, QWidget *parent)
    : QAbstractButton(parent), mTheme(theme), mAsset(std::move(asset)),
      mFallback(std::move(fallback)), mTint(std::move(tint)),
      mAnimation(new QVariantAnimation(this)) {
  setText(title);
  setToolTip(title);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::NoFocus);
  // As tall as it likes, shorter when the column is short.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  // A spring with a little overshoot, about 0.28 s.
  mAnimation->setDuration(280);
  QEasingCurve spring(QEasingCurve::OutBack);
  spring.setOvershoot(0.8);
  mAnimation->setEasingCurve(spring);
  connect(mAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    mSelection = value.toReal();
    update();
  });
}

void ToolButton::setSelected(bool selected) {
  if (selected == mSelected)
    return;
  mSelected = selected;
  mAnimation->stop();
  mAnimation->setStartValue(mSelection);
  mAnimation->setEndValue(selected ? 1.0 : 0.0);
  if (isVisible())
    mAnimation->start();
  else
    mSelection = selected ? 1 : 0;
  update();
}

ToolButton::Look ToolButton::look() const {
  return lookAt(mSelected ? 1 : 0);
}

ToolButton::Look ToolButton::lookAt(qreal selection) const {
  const AppTheme theme = mTheme.theme();
  const QColor accent = mTheme.accent();
  const QColor text = palette().color(QPalette::Active, QPalette::WindowText);
  const qreal s = std::clamp(selection, 0.0, 1.0);
  Look look;
  if (!isEnabled()) {
    look.iconOpacity = 0.35;
    look.iconSaturation = 0;
    look.title = withAlpha(AssetIcon::secondaryColor(), 0.45);
  } else {
    look.iconOpacity = 0.72 + (1 - 0.72) * s;
    look.iconSaturation = 0.55 + (1 - 0.55) * s;
    look.title = mix(withAlpha(text, 0.78), accent, s);
  }
  const qreal restingScale = (mHovering && isEnabled()) ? 1.02 : 1.0;
  // The scale may overshoot with the spring.
  look.iconScale = restingScale + (1.06 - restingScale) * selection;
  const QColor hover = (mHovering && isEnabled()) ? theme.hoverFill() : QColor(Qt::transparent);
  look.fill = mix(hover, withAlpha(accent, theme.isDark() ? 0.28 : 0.16), s);
  look.border = withAlpha(accent, 0.85 * s);
  look.bar = withAlpha(accent, s);
  look.shadow = withAlpha(accent, 0.22 * s);
  look.shadowRadius = 6 * s;
  return look;
}

QFont ToolButton::titleFont(qreal size) {
  return TextStyles::system(size, QFont::Bold);
}

QSize ToolButton::titleSize(qreal size, int width) const {
  const QFontMetrics metrics(titleFont(size));
  const QRect box =
      metrics.boundingRect(QRect(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text());
  return {box.width(), std::min(box.height(), titleLines * metrics.lineSpacing())};
}

int ToolButton::heightWith(qreal title, int padding, int width) const {
  return 2 * padding + int(iconSide) + spacing + titleSize(title, width - 2 * paddingX).height();
}

ToolButton::Fit ToolButton::fit(QSize size) const {
  const int width = std::max(size.width(), 84);
  // Whole pixel sizes from the full one down to the smallest allowed.
  for (int px = int(fullTitleSize); px > smallestTitleSize; --px)
    if (heightWith(px, paddingY, width) <= size.height() &&
        titleSize(px, width - 2 * paddingX).width() <= width - 2 * paddingX)
      return {qreal(px), paddingY};
  const int spare = size.height() - heightWith(smallestTitleSize, 0, width);
  return {smallestTitleSize, std::clamp(spare / 2, minPaddingY, paddingY)};
}

QSize ToolButton::sizeHint() const {
  return {84, heightWith(fullTitleSize, paddingY, std::max(width(), 84))};
}

QSize ToolButton::minimumSizeHint() const {
  return {84, heightWith(smallestTitleSize, minPaddingY, std::max(width(), 84))};
}

void ToolButton::enterEvent(QEnterEvent *event) {
  mHovering = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ToolButton::leaveEvent(QEvent *event) {
  mHovering = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ToolButton::changeEvent(QEvent *event) {
  if (event->type() == QEvent::EnabledChange)
    update();
  QAbstractButton::changeEvent(event);
}

QImage ToolButton::iconImage(const Look &look) const {
  QImage image = AssetIcon(mAsset, mFallback, iconSide, mTint).image(devicePixelRatioF());
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = line[x];
      const qreal grey = 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
      const auto channel = [&](int value) {
        return std::clamp(int(std::lround(grey + (value - grey) * look.iconSaturation)), 0, 255);
      };
      line[x] = qRgba(channel(qRed(pixel)), channel(qGreen(pixel)), channel(qBlue(pixel)),
                      int(std::lround(qAlpha(pixel) * look.iconOpacity)));
    }
  }
  return image;
}

void ToolButton::paintEvent(QPaintEvent *) {
  const Look look = lookAt(mSelection);
  const Fit fitted = fit(size());
  const int padding = fitted.padding;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF frame = QRectF(rect());

  if (look.shadow.alphaF() > 0 && look.shadowRadius > 0.5) {
    const int margin = DropShadow::margin(look.shadowRadius);
    painter.drawImage(QPointF(-margin, 1 - margin),
                      DropShadow::image(size(), cornerRadius, look.shadowRadius, look.shadow));
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(look.fill);
  painter.drawRoundedRect(frame, cornerRadius, cornerRadius);
  if (look.border.alphaF() > 0) {
    painter.setPen(QPen(look.border, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius - 0.75,
                            cornerRadius - 0.75);
  }
  if (look.bar.alphaF() > 0) {
    const QRectF bar(2, padding, barWidth, height() - 2 * padding);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.bar);
    painter.drawRoundedRect(bar, barWidth / 2, barWidth / 2);
  }

  // The icon, scaled about its centre.
  const QRectF iconBox((width() - iconSide) / 2, padding, iconSide, iconSide);
  painter.save();
  painter.translate(iconBox.center());
  painter.scale(look.iconScale, look.iconScale);
  painter.translate(-iconBox.center());
  painter.drawImage(iconBox, iconImage(look));
  painter.restore();

  painter.setFont(titleFont(fitted.titleSize));
  painter.setPen(look.title);
  const QRectF titleBox(paddingX, iconBox.bottom() + spacing, width() - 2 * paddingX,
                        height() - iconBox.bottom() - spacing - padding);
  painter.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}
