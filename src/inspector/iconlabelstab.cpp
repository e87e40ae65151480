#include "iconlabelstab.h"

#include "boundcontrols.h"
#include "formrows.h"
#include "formview.h"
#include "numbertext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

using namespace ProjectBinding;

QString IconLabelsTab::textSizeLabel(double textSize) {
  return "Text size: " + NumberText::whole(textSize) + " px";
}

void IconLabelsTab::build(FormView &form) {
  AppState &state = form.state();
  const Binding<double> textSize = bind(state, &DMGProject::textSize);
  QSlider *slider = BoundControls::slider(form, textSize, 10, 16, 1);
  slider->setAccessibleName("Text size");
  QWidget *sizeBlock = FormRows::labeled(textSizeLabel(textSize.get()), slider);
  QLabel *sizeLabel = sizeBlock->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
  form.onRefresh(sizeLabel,
                 [sizeLabel, textSize] { sizeLabel->setText(textSizeLabel(textSize.get())); });

  auto *positionRow = new QWidget;
  auto *row = new QHBoxLayout(positionRow);
  row->setContentsMargins(0, 0, 0, 0);
  QComboBox *position = BoundControls::picker<bool>(form, {{"Bottom", true}, {"Right", false}},
                                                    bind(state, &DMGProject::labelOnBottom));
  position->setAccessibleName("Label position");
  row->addWidget(new QLabel("Label position"));
  row->addWidget(position);
  row->addStretch(1);

  form.addRow(FormRows::section("Icon Labels", {sizeBlock, positionRow}));
}
