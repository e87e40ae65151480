#include "elidedtext.h"

#include <QFontMetrics>
#include <QPainter>

#include <climits>
#include <cmath>

namespace {

constexpr int wrapFlags = Qt::TextWrapAnywhere;

bool fits(const QString &text, const QFontMetrics &fm, int width, int maxLines) {
  if (maxLines <= 1)
    return fm.horizontalAdvance(text) <= width;
  // As high as maxLines lines of the font are when drawn.
  const QString lines = QStringList(maxLines, QStringLiteral("X")).join('\n');
  const int limit = fm.boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX), 0, lines).height();
  return fm.boundingRect(QRect(0, 0, width, INT_MAX), wrapFlags, text).height() <= limit;
}

} // namespace

ElidedText::ElidedText(int maxLines, QWidget *parent)
    : QWidget(parent), mMaxLines(std::max(1, maxLines)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ElidedText::setFullText(const QString &text) {
  if (text == mFullText)
    return;
  mFullText = text;
  setToolTip(text);
  updateGeometry();
  update();
}

QString ElidedText::shownText() const {
  return elided(mFullText, fontMetrics(), width(), mMaxLines);
}

QString ElidedText::elided(const QString &text, const QFontMetrics &fm, int width, int maxLines) {
  if (maxLines <= 1)
    return fm.elidedText(text, Qt::ElideMiddle, std::max(width, 0));
  if (width <= 0 || fits(text, fm, width, maxLines))
    return text;
  // The most characters kept, half from each end, that still fit with the ellipsis.
  auto shortened = [&](qsizetype kept) {
    return text.left(kept - kept / 2) + QStringLiteral("…") + text.right(kept / 2);
  };
  qsizetype low = 0;
  qsizetype high = text.size() - 1;
  while (low < high) {
    const qsizetype mid = (low + high + 1) / 2;
    if (fits(shortened(mid), fm, width, maxLines))
      low = mid;
    else
      high = mid - 1;
  }
  return shortened(low);
}

int ElidedText::heightForWidth(int width) const {
  const QFontMetrics fm = fontMetrics();
  if (mMaxLines <= 1)
    return fm.height();
  const QRect box = fm.boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX), wrapFlags,
                                    elided(mFullText, fm, width, mMaxLines));
  return std::max(box.height(), fm.height());
}

QSize ElidedText::sizeHint() const {
  // Rounded up, with a point to spare, so that the whole text fits at its own width.
  const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(mFullText))) + 1;
  return {width, fontMetrics().height()};
}

QSize ElidedText::minimumSizeHint() const {
  return {0, fontMetrics().height()};
}

void ElidedText::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const int flags = mMaxLines > 1 ? wrapFlags : Qt::TextSingleLine;
  painter.drawText(rect(), int(Qt::AlignLeft | Qt::AlignTop) | flags, shownText());
}
