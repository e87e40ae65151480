#include "arrowpreviewcell.h"

#include "canvas/checkerboardbackground.h"
#include "theme/textstyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int padding = 10;
constexpr int previewHeight = 72;
constexpr int spacing = 8;
constexpr int captionLines = 2;

QFont captionFont() {
  QFont font = TextStyles::caption();
  font.setWeight(QFont::Medium);
  return font;
}

QColor secondary(const QPalette &palette, qreal opacity) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(float(color.alphaF() * 0.5 * opacity));
  return color;
}

// The text centred in box on at most two lines, the second cut off with an ellipsis.
void drawCaption(QPainter &painter, const QString &text, const QRectF &box) {
  const QFontMetricsF metrics(painter.font());
  QTextLayout layout(text, painter.font());
  layout.beginLayout();
  QStringList lines;
  for (int i = 0; i < captionLines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(box.width());
    const QString rest = text.mid(line.textStart());
    if (i == captionLines - 1)
      lines.append(metrics.elidedText(rest, Qt::ElideRight, box.width()));
    else
      lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  qreal y = box.top();
  for (const QString &line : lines) {
    painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()), Qt::AlignHCenter, line);
    y += metrics.height();
  }
}

} // namespace

ArrowPreviewCell::ArrowPreviewCell(BuiltInArrowLibrary::Arrow arrow, QWidget *parent)
    : QAbstractButton(parent), mArrow(std::move(arrow)),
      mPreview(BuiltInArrowLibrary::previewImage(mArrow.id)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setText(mArrow.displayName());
  setFixedHeight(cardHeight());
}

int ArrowPreviewCell::cardHeight() {
  const int caption = int(std::ceil(QFontMetricsF(captionFont()).height() * captionLines));
  return padding + previewHeight + spacing + caption + padding;
}

QSize ArrowPreviewCell::sizeHint() const {
  return {164, cardHeight()};
}

void ArrowPreviewCell::enterEvent(QEnterEvent *event) {
  mHovering = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ArrowPreviewCell::leaveEvent(QEvent *event) {
  mHovering = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ArrowPreviewCell::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = palette().color(QPalette::Highlight);

  // The card.
  const qreal border = mHovering ? 1.5 : 1;
  QColor fill = mHovering ? accent : palette().color(QPalette::Base);
  if (mHovering)
    fill.setAlphaF(0.12f);
  QColor stroke = mHovering ? accent : secondary(palette(), 0.2);
  if (mHovering)
    stroke.setAlphaF(0.55f);
  const QRectF card = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  painter.setPen(QPen(stroke, border));
  painter.setBrush(fill);
  painter.drawRoundedRect(card, 12, 12);

  // The preview on its checkerboard.
  const QRectF preview(padding, padding, width() - 2 * padding, previewHeight);
  QPainterPath clip;
  clip.addRoundedRect(preview, 8, 8);
  painter.save();
  painter.setClipPath(clip);
  painter.translate(preview.topLeft());
  CheckerboardBackground{10}.paint(painter, preview.size());
  painter.restore();
  if (!mPreview.isNull()) {
    const QRectF room = preview.adjusted(10, 10, -10, -10);
    QRectF target(QPointF(), QSizeF(mPreview.size()).scaled(room.size(), Qt::KeepAspectRatio));
    target.moveCenter(room.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, mPreview);
  }
  painter.setPen(QPen(secondary(palette(), 0.25), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(preview.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);

  // The name.
  painter.setFont(captionFont());
  painter.setPen(palette().color(QPalette::WindowText));
  drawCaption(painter, text(),
              QRectF(padding, padding + previewHeight + spacing, width() - 2 * padding,
                     height() - 2 * padding - previewHeight - spacing));
}
