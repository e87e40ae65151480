#include "boundcontrols.h"
#include "captiontext.h"
#include "elidedtext.h"
#include "formbuttons.h"
#include "formrows.h"
#include "formview.h"
#include "l10n/l10n.h"
#include "layouttab.h"
#include "picturebox.h"
#include "theme/textstyles.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using namespace ProjectBinding;

namespace {

QVBoxLayout *column(QWidget *owner, int spacing) {
  auto *layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QHBoxLayout *row(QWidget *owner, int spacing = -1) {
  auto *layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  if (spacing >= 0)
    layout->setSpacing(spacing);
  return layout;
}

bool adjustmentsAreReset(const DMGProject &p) {
  return p.backgroundImageScale == 1 && p.backgroundImageOffsetX == 0 &&
         p.backgroundImageOffsetY == 0 && p.backgroundImageFit == BackgroundImageFit::fill;
}

QWidget *scaleBlock(FormView &form) {
  const Binding<double> scale = bind(form.state(), &DMGProject::backgroundImageScale);
  auto *block = new QWidget;
  QVBoxLayout *layout = column(block, 4);
  auto *top = new QWidget;
  QHBoxLayout *topRow = row(top);
  topRow->addWidget(FormRows::secondaryLabel(L10n::t("bg_scale"), TextStyles::callout()));
  topRow->addStretch(1);
  auto *percent = new QLabel;
  percent->setObjectName("scalePercent");
  percent->setFont(TextStyles::callout());
  topRow->addWidget(percent);
  form.onRefresh(percent, [percent, scale] {
    percent->setText(QString::asprintf("%.0f%%", scale.get() * 100));
  });
  QSlider *slider = BoundControls::slider(form, scale, 0.25, 3.0, 0.05);
  slider->setAccessibleName(L10n::t("bg_scale"));
  layout->addWidget(top);
  layout->addWidget(slider);
  return block;
}

// The rows shown while there is a picture.
QWidget *pictureRows(FormView &form) {
  AppState &state = form.state();
  auto *rows = new QWidget;
  QVBoxLayout *layout = column(rows, 12);

  auto *preview = new PictureBox({.cornerRadius = 8});
  preview->setFixedHeight(88);
  ElidedText *name = CaptionText::elided(2);
  name->setObjectName("pictureName");
  form.onRefresh(preview, [preview, name, &state] {
    const QString path = state.project().backgroundImagePath;
    preview->setPath(path);
    preview->setVisible(!preview->picture().isNull());
    name->setFullText(QFileInfo(path).fileName());
  });
  QLabel *hint = FormRows::secondaryLabel(L10n::t("bg_drag_hint"), TextStyles::caption2());

  auto *fitRow = new QWidget;
  QHBoxLayout *fitLayout = row(fitRow);
  QComboBox *fit = BoundControls::picker(form, BoundControls::enumChoices<BackgroundImageFit>(),
                                         bind(state, &DMGProject::backgroundImageFit));
  fit->setAccessibleName(L10n::t("bg_fit_mode"));
  fitLayout->addWidget(new QLabel(L10n::t("bg_fit_mode")));
  fitLayout->addWidget(fit);
  fitLayout->addStretch(1);

  auto *buttons = new QWidget;
  QHBoxLayout *buttonRow = row(buttons, 8);
  QPushButton *replace = FormButtons::small(L10n::t("replace_image"));
  QObject::connect(replace, &QPushButton::clicked, &state, &AppState::pickBackgroundImage);
  QPushButton *reset = FormButtons::small(L10n::t("bg_reset_adjust"));
  QObject::connect(reset, &QPushButton::clicked, &state, [&state] {
    state.resetBackgroundImageAdjustments();
    state.notifyChanged();
  });
  form.onRefresh(reset,
                 [reset, &state] { reset->setEnabled(!adjustmentsAreReset(state.project())); });
  buttonRow->addWidget(replace);
  buttonRow->addWidget(reset);
  buttonRow->addStretch(1);

  QPushButton *remove = FormButtons::destructive(L10n::t("remove_background"), "trash");
  QObject::connect(remove, &QPushButton::clicked, &state, &AppState::clearBackgroundImage);

  for (QWidget *widget :
       {static_cast<QWidget *>(preview), static_cast<QWidget *>(name), static_cast<QWidget *>(hint),
        fitRow, scaleBlock(form),
        FormRows::fieldRow(form, "X:", bind(state, &DMGProject::backgroundImageOffsetX), -2000,
                           2000, 1),
        FormRows::fieldRow(form, "Y:", bind(state, &DMGProject::backgroundImageOffsetY), -2000,
                           2000, 1),
        buttons, static_cast<QWidget *>(remove)})
    layout->addWidget(widget);
  return rows;
}

// The rows shown while the picture background has no picture yet.
QWidget *missingPictureRows(FormView &form) {
  auto *rows = new QWidget;
  QVBoxLayout *layout = column(rows, 12);
  layout->addWidget(FormRows::secondaryLabel(L10n::t("no_image"), TextStyles::caption()));
  QPushButton *choose = FormButtons::small(L10n::t("choose_image"));
  QObject::connect(choose, &QPushButton::clicked, &form.state(), &AppState::pickBackgroundImage);
  layout->addWidget(choose, 0, Qt::AlignLeft);
  return rows;
}

} // namespace

QWidget *LayoutTab::imagePicker(FormView &form) {
  auto *picker = new QWidget;
  QVBoxLayout *layout = column(picker, 0);
  QWidget *withPicture = pictureRows(form);
  QWidget *withoutPicture = missingPictureRows(form);
  layout->addWidget(withPicture);
  layout->addWidget(withoutPicture);
  AppState &state = form.state();
  form.onRefresh(picker, [withPicture, withoutPicture, &state] {
    const bool has = state.hasBackgroundImage();
    withPicture->setVisible(has);
    withoutPicture->setVisible(!has);
  });
  return picker;
}
