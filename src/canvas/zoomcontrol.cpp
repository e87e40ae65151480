#include "zoomcontrol.h"

#include "canvas/canvasgeometry.h"
#include "theme/symbolimage.h"
#include "theme/textstyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr int labelWidth = 74;
constexpr int menuWidth = 90;
constexpr int paddingX = 8;
constexpr int paddingY = 4;
constexpr int shadowRoom = 4;
} // namespace

ZoomControl::ZoomControl(QWidget *parent) : QWidget(parent), mButton(new QToolButton(this)) {
  mButton->setAutoRaise(true);
  mButton->setPopupMode(QToolButton::InstantPopup);
  mButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  mButton->setFont(TextStyles::caption());
  mButton->setFixedWidth(menuWidth);
  const QColor symbolColor = palette().color(QPalette::WindowText);
  mButton->setIcon(QIcon(
      QPixmap::fromImage(SymbolImage::image(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                            12, symbolColor, devicePixelRatioF()))));
  mButton->setIconSize(QSize(12, 12));
  mButton->setMinimumWidth(labelWidth);

  auto *menu = new QMenu(mButton);
  menu->addAction(QStringLiteral("Fit to Window"), this, [this] { emit zoomChosen(std::nullopt); });
  menu->addSeparator();
  for (qreal preset : CanvasGeometry::zoomPresets())
    menu->addAction(CanvasGeometry::zoomLabel(preset), this,
                    [this, preset] { emit zoomChosen(preset); });
  mButton->setMenu(menu);

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(paddingX, paddingY, paddingX, paddingY + shadowRoom);
  layout->setSpacing(6);
  layout->addWidget(mButton);
  setZoom(std::nullopt);
}

void ZoomControl::setZoom(std::optional<qreal> zoom) {
  mButton->setText(CanvasGeometry::zoomLabel(zoom));
}

void ZoomControl::updateSymbol() {
  const QColor color = palette().color(QPalette::WindowText);
  mButton->setIcon(QIcon(QPixmap::fromImage(SymbolImage::image(
      QStringLiteral("arrow.up.left.and.arrow.down.right"), 12, color, devicePixelRatioF()))));
}

void ZoomControl::changeEvent(QEvent *event) {
  // The symbol is drawn in the text colour of the theme in effect.
  if (event->type() == QEvent::PaletteChange)
    updateSymbol();
  QWidget::changeEvent(event);
}

QString ZoomControl::label() const {
  return mButton->text();
}

void ZoomControl::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - shadowRoom);
  const qreal radius = capsule.height() / 2;
  // A soft shadow one point below.
  for (int i = 3; i >= 1; --i) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.05f));
    painter.drawRoundedRect(capsule.translated(0, 1).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i),
                            radius + i / 2.0, radius + i / 2.0);
  }
  QColor fill = palette().color(QPalette::Window);
  fill.setAlphaF(0.95f);
  painter.setBrush(fill);
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.drawRoundedRect(capsule, radius, radius);
}
