#include "formbuttons.h"

#include "formrows.h"
#include "theme/symbolimage.h"
#include "theme/textstyles.h"

#include <QPalette>
#include <QPushButton>
#include <QToolButton>

namespace {

QIcon symbolIcon(const QString &symbol, qreal side, const QColor &color) {
  QIcon icon;
  for (qreal ratio : {1.0, 2.0})
    icon.addPixmap(QPixmap::fromImage(SymbolImage::image(symbol, side, color, ratio)));
  return icon;
}

} // namespace

QPushButton *FormButtons::small(const QString &text) {
  auto *button = new QPushButton(text);
  button->setFont(TextStyles::system(11));
  return button;
}

QPushButton *FormButtons::large(const QString &text, const QString &symbol) {
  auto *button = new QPushButton(text);
  button->setFont(TextStyles::body());
  button->setMinimumHeight(32);
  button->setIcon(symbolIcon(symbol, 14, button->palette().color(QPalette::ButtonText)));
  button->setIconSize(QSize(14, 14));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

QPushButton *FormButtons::destructive(const QString &text, const QString &symbol) {
  const QColor red = QColor::fromRgbF(1.0f, 0.23f, 0.19f);
  auto *button = new QPushButton(text);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, red);
  button->setPalette(palette);
  button->setIcon(symbolIcon(symbol, 13, red));
  button->setIconSize(QSize(13, 13));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

QToolButton *FormButtons::help(const QString &text) {
  auto *button = new QToolButton;
  button->setAutoRaise(true);
  button->setIcon(symbolIcon("questionmark.circle", 16, FormRows::secondaryColor()));
  button->setIconSize(QSize(16, 16));
  button->setToolTip(text);
  button->setAccessibleName("help");
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}
