#include "canvasicon.h"

#include "canvas/workspaceicons.h"
#include "model/dmgproject.h"
#include "model/iconlayout.h"
#include "state/appstate.h"
#include "theme/textstyles.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr double spacing = 2;
constexpr double marginX = 3;
constexpr double marginY = 0.5;
constexpr double frameOutset = 2;
constexpr double frameRadius = 5;
constexpr double labelRadius = 3;
constexpr double fadedOpacity = 0.3;
// Movement after which a press is a drag.
constexpr double dragThreshold = 1;

// The name wrapped to width in at most two lines, the second cut short with an ellipsis.
QStringList wrapped(const QString &text, const QFont &font, double width) {
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() == 1) {
      const QString rest = text.mid(line.textStart());
      lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
      break;
    }
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  if (lines.isEmpty())
    lines.append(QString());
  return lines;
}

} // namespace

CanvasIcon::Layout CanvasIcon::layout(const DMGItem &item, const DMGProject &project, qreal scale) {
  Layout l;
  const double side = project.iconSize * scale;
  l.slotWidth = IconLayout::labelZoneWidth(side);
  l.font = TextStyles::system(std::max(scale * project.textSize, 8.0));
  const double textWidth = std::max(l.slotWidth - 2 * marginX, 1.0);
  l.lines = wrapped(item.displayName, l.font, textWidth);
  const QFontMetricsF metrics(l.font);
  double widest = 0;
  for (const QString &line : l.lines)
    widest = std::max(widest, std::min(metrics.horizontalAdvance(line), textWidth));
  const QSizeF label(widest + 2 * marginX, l.lines.size() * metrics.lineSpacing() + 2 * marginY);

  const QSizeF stack(std::max(side, l.slotWidth), side + spacing + label.height());
  const QPointF centre(item.x * scale, item.y * scale);
  l.stack = QRectF(centre.x() - stack.width() / 2, centre.y() - stack.height() / 2, stack.width(),
                   stack.height());
  l.picture = QRectF(centre.x() - side / 2, l.stack.top(), side, side);
  l.label = QRectF(centre.x() - label.width() / 2, l.picture.bottom() + spacing, label.width(),
                   label.height());
  l.frame = l.stack.adjusted(-frameOutset, -frameOutset, frameOutset, frameOutset);
  return l;
}

CanvasIcon::CanvasIcon(AppState &state, const QUuid &itemID, GuidesChanged guidesChanged,
                       QWidget *parent)
    : QWidget(parent), mState(state), mItemID(itemID), mGuidesChanged(std::move(guidesChanged)) {}

void CanvasIcon::place(const DMGItem &item, const DMGProject &project, qreal scale,
                       bool background) {
  mItem = item;
  mScale = scale;
  mFaded = background;
  mLayout = layout(item, project, scale);
  setAttribute(Qt::WA_TransparentForMouseEvents, background);
  setGeometry(mLayout.frame.toAlignedRect());
  update();
}

void CanvasIcon::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(-QPointF(pos()));
  if (mFaded)
    painter.setOpacity(fadedOpacity);

  // Looked up on every paint: the file may have appeared or gone.
  const QString path = mItem.isSymlink() ? mItem.symlinkTarget : mItem.sourcePath;
  const WorkspaceIcons::Kind kind = WorkspaceIcons::kindOfFile(path);
  WorkspaceIcons::paint(painter, mLayout.picture, kind, QFileInfo(path).suffix());

  const bool selected = mState.selection() == mItemID;
  const QColor accent = palette().color(QPalette::Highlight);
  if (selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(mLayout.label, labelRadius, labelRadius);
  }
  painter.setFont(mLayout.font);
  painter.setPen(selected ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.9f));
  const double lineHeight = QFontMetricsF(mLayout.font).lineSpacing();
  QRectF line(mLayout.label.left() + marginX, mLayout.label.top() + marginY,
              mLayout.label.width() - 2 * marginX, lineHeight);
  for (const QString &text : mLayout.lines) {
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    line.translate(0, lineHeight);
  }

  if (selected) {
    constexpr double width = 1.5;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent, width));
    painter.drawRoundedRect(mLayout.frame.adjusted(width / 2, width / 2, -width / 2, -width / 2),
                            frameRadius - width / 2, frameRadius - width / 2);
  }
}

void CanvasIcon::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return event->ignore();
  mPressPos = mapToParent(event->position());
  mDragging = false;
}

void CanvasIcon::mouseMoveEvent(QMouseEvent *event) {
  if (!mPressPos)
    return;
  // In the content area's points: the icon itself moves while it is dragged.
  const QPointF at = mapToParent(event->position());
  if (!mDragging && QLineF(*mPressPos, at).length() >= dragThreshold)
    mDragging = true;
  if (mDragging)
    dragTo(at);
}

void CanvasIcon::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !mPressPos)
    return;
  const bool dragged = mDragging;
  mPressPos.reset();
  mDragging = false;
  if (dragged) {
    mGuidesChanged({});
    return;
  }
  mState.selectItem(mItemID);
  mState.setInspectorTab(InspectorTab::arrange);
}

void CanvasIcon::dragTo(QPointF at) {
  mState.selectItem(mItemID);
  const auto binding = mState.binding(mItemID);
  if (!binding)
    return;
  const DMGProject &project = mState.project();
  QList<DMGItem> others;
  for (const DMGItem &item : project.items) {
    if (!item.hidden && item.id != mItemID)
      others.append(item);
  }
  const IconDrag::Placement placement = IconDrag::place(at / mScale, project.contentSize(), others);
  mGuidesChanged(placement.guides);
  DMGItem item = binding->get();
  item.x = placement.centre.x();
  binding->set(item);
  item = binding->get();
  item.y = placement.centre.y();
  binding->set(item);
}
