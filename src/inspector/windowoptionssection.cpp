#include "boundcontrols.h"
#include "formrows.h"
#include "formview.h"
#include "l10n/l10n.h"
#include "layouttab.h"
#include "numbertext.h"
#include "theme/textstyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <array>

using namespace ProjectBinding;

namespace {

constexpr std::array<double, 7> textSizes{10, 11, 12, 13, 14, 15, 16};

QLabel *rowLabel(const char *key) {
  QLabel *label = FormRows::secondaryLabel(L10n::t(key), TextStyles::callout());
  label->setFixedWidth(90);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QWidget *optionRow(const char *key, QWidget *control, Qt::Alignment labelAlignment) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  QLabel *label = rowLabel(key);
  label->setAlignment(Qt::AlignRight | labelAlignment);
  layout->addWidget(label, 0, labelAlignment);
  layout->addWidget(control, 0, labelAlignment);
  layout->addStretch(1);
  return row;
}

QWidget *iconSizeBlock(FormView &form) {
  const Binding<double> iconSize = bind(form.state(), &DMGProject::iconSize);
  auto *block = new QWidget;
  auto *layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto *top = new QHBoxLayout;
  top->addWidget(FormRows::secondaryLabel(L10n::t("icon_size"), TextStyles::callout()));
  top->addStretch(1);
  auto *value = new QLabel;
  value->setObjectName("iconSizeValue");
  value->setFont(TextStyles::callout());
  top->addWidget(value);
  form.onRefresh(value, [value, iconSize] { value->setText(NumberText::whole(iconSize.get())); });
  QSlider *slider = BoundControls::slider(form, iconSize, 16, 512, 4);
  slider->setAccessibleName(L10n::t("icon_size"));
  layout->addLayout(top);
  layout->addWidget(slider);
  return block;
}

} // namespace

QWidget *LayoutTab::windowOptionsSection(FormView &form) {
  AppState &state = form.state();
  BoundControls::Choices<double> sizes;
  for (double size : textSizes)
    sizes.emplace_back(QString::number(qint64(size)), size);
  QComboBox *textSize = BoundControls::picker(form, sizes, bind(state, &DMGProject::textSize));
  textSize->setAccessibleName(L10n::t("text_size"));
  textSize->setFixedWidth(70);

  QComboBox *position = BoundControls::picker<bool>(
      form, {{L10n::t("label_bottom"), true}, {L10n::t("label_right"), false}},
      bind(state, &DMGProject::labelOnBottom));
  position->setAccessibleName(L10n::t("label_position"));
  position->setFixedWidth(100);

  auto *checks = new QWidget;
  auto *checkColumn = new QVBoxLayout(checks);
  checkColumn->setContentsMargins(0, 0, 0, 0);
  checkColumn->setSpacing(4);
  checkColumn->addWidget(BoundControls::checkBox(form, L10n::t("show_sidebar"),
                                                 bind(state, &DMGProject::showSidebar)));
  checkColumn->addWidget(BoundControls::checkBox(form, L10n::t("show_icon_preview"),
                                                 bind(state, &DMGProject::showIconPreview)));
  checkColumn->addWidget(BoundControls::checkBox(form, L10n::t("show_item_info"),
                                                 bind(state, &DMGProject::showItemInfo)));

  return FormRows::section(L10n::t("section.window_options"),
                           {optionRow("text_size", textSize, Qt::AlignVCenter),
                            optionRow("label_position", position, Qt::AlignVCenter),
                            optionRow("options", checks, Qt::AlignTop), iconSizeBlock(form)});
}
