#include "emptyselection.h"

#include "formrows.h"
#include "theme/symbolimage.h"
#include "theme/textstyles.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

QWidget *EmptySelection::build() {
  auto *box = new QWidget;
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 40, 0, 0);
  layout->setSpacing(8);
  auto *cube = new QLabel;
  cube->setAccessibleName("cube");
  const qreal ratio = qGuiApp->devicePixelRatio();
  cube->setPixmap(
      QPixmap::fromImage(SymbolImage::image("cube", 30, FormRows::secondaryColor(), ratio)));
  QLabel *title = FormRows::secondaryLabel("No item selected", TextStyles::body());
  QLabel *hint =
      FormRows::secondaryLabel("Click an icon on the canvas to edit it.", TextStyles::caption());
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignHCenter);
  layout->addWidget(cube, 0, Qt::AlignHCenter);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  // Across the column, so that its lines wrap and stay centred.
  layout->addWidget(hint);
  return box;
}
