#include "graphpaper.h"

#include "theme/thememanager.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal minorStep = 20;
constexpr qreal majorStep = 100;

QPainterPath grid(const QSizeF &size, qreal step) {
  QPainterPath path;
  for (qreal x : GraphPaper::lineOffsets(size.width(), step)) {
    path.moveTo(x, 0);
    path.lineTo(x, size.height());
  }
  for (qreal y : GraphPaper::lineOffsets(size.height(), step)) {
    path.moveTo(0, y);
    path.lineTo(size.width(), y);
  }
  return path;
}

} // namespace

GraphPaper::GraphPaper(ThemeManager &theme, QWidget *parent) : QWidget(parent), mTheme(theme) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&mTheme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QList<qreal> GraphPaper::lineOffsets(qreal extent, qreal step) {
  QList<qreal> offsets;
  // Counted in whole steps, so no rounding error drops the far edge.
  for (int i = 0; i * step <= extent; ++i)
    offsets.append(i * step);
  return offsets;
}

void GraphPaper::paintEvent(QPaintEvent *) {
  const AppTheme theme = mTheme.theme();
  const QSizeF size = this->size();
  QPainter painter(this);
  painter.fillRect(rect(), theme.canvasBackground());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.strokePath(grid(size, minorStep), QPen(theme.canvasGridMinor(), 0.5));
  painter.strokePath(grid(size, majorStep), QPen(theme.canvasGridMajor(), 0.8));
}
