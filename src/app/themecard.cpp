#include "themecard.h"

#include "app/settingsstyle.h"
#include "theme/symbolimage.h"
#include "theme/textstyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr int padding = 6;
constexpr int spacing = 8;
constexpr int nameSpacing = 4;

QFont nameFont(bool selected) {
  return TextStyles::system(12, selected ? QFont::DemiBold : QFont::Normal);
}

QFont descriptionFont() {
  return TextStyles::system(10);
}

int nameHeight() {
  return QFontMetrics(nameFont(true)).height();
}

void fillRounded(QPainter &painter, const QRectF &box, qreal radius, const QBrush &brush) {
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  painter.fillPath(path, brush);
}

QColor white(qreal opacity) {
  QColor color(Qt::white);
  color.setAlphaF(opacity);
  return color;
}

} // namespace

ThemeCard::ThemeCard(AppTheme theme, bool selected, QWidget *parent)
    : QAbstractButton(parent), mTheme(theme), mSelected(selected) {
  setText(theme.displayName());
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ThemeCard::sizeHint() const {
  return {140, padding * 2 + swatchHeight + spacing + nameHeight() + spacing + descriptionHeight};
}

QSize ThemeCard::minimumSizeHint() const {
  return sizeHint();
}

QStringList ThemeCard::descriptionLines(const QString &text, int width) {
  const QFont font = descriptionFont();
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList lines;
  while (lines.size() < 2) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(width);
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    if (lines.size() == 2 && line.textStart() + line.textLength() < text.size())
      lines.last() =
          QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
  }
  layout.endLayout();
  return lines;
}

void ThemeCard::paintSwatch(QPainter &painter, const QRectF &box) const {
  QLinearGradient gradient(box.topLeft(), box.bottomRight());
  gradient.setColorAt(0, mTheme.swatchSecondary());
  gradient.setColorAt(1, mTheme.accent());
  fillRounded(painter, box, 10, gradient);

  // The miniature window: two bars and a button, centred.
  const qreal height = 8 + 5 + 8 + 5 + 14;
  qreal y = box.center().y() - height / 2;
  const qreal cx = box.center().x();
  fillRounded(painter, QRectF(cx - 27, y, 54, 8), 4, white(0.92));
  y += 13;
  fillRounded(painter, QRectF(cx - 19, y, 38, 8), 4, white(0.55));
  y += 13;
  const QRectF button(cx - 23, y, 46, 14);
  fillRounded(painter, button, 4, mTheme.accent());
  painter.setPen(QPen(white(0.55), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);

  // The border, inside the swatch.
  QColor thin = palette().color(QPalette::WindowText);
  thin.setAlphaF(0.12);
  const qreal width = mSelected ? 3 : 1;
  painter.setPen(QPen(mSelected ? mTheme.accent() : thin, width));
  const qreal inset = width / 2;
  painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), 10 - inset, 10 - inset);
}

void ThemeCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF content = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
  paintSwatch(painter, QRectF(content.left(), content.top(), content.width(), swatchHeight));

  // The name row, centred, with the check mark before the name when selected.
  qreal y = content.top() + swatchHeight + spacing;
  const QFont font = nameFont(mSelected);
  const QFontMetrics metrics(font);
  const qreal mark = mSelected ? metrics.height() + nameSpacing : 0;
  const QString name = metrics.elidedText(text(), Qt::ElideRight, int(content.width() - mark));
  const qreal rowWidth = mark + metrics.horizontalAdvance(name);
  qreal x = content.center().x() - rowWidth / 2;
  if (mSelected) {
    SymbolImage::paint(painter, QStringLiteral("checkmark.circle.fill"),
                       QRectF(x, y, metrics.height(), metrics.height()), mTheme.accent());
    x += mark;
  }
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRectF(x, y, rowWidth - mark + 1, metrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, name);

  y += metrics.height() + spacing;
  painter.setFont(descriptionFont());
  painter.setPen(SettingsStyle::secondary());
  const QStringList lines = descriptionLines(mTheme.blurb(), int(content.width()));
  const qreal lineHeight = QFontMetrics(descriptionFont()).height();
  qreal lineY = y + (descriptionHeight - lineHeight * lines.size()) / 2;
  for (const QString &line : lines) {
    painter.drawText(QRectF(content.left(), lineY, content.width(), lineHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter, line);
    lineY += lineHeight;
  }
}
