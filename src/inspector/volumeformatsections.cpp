#include "boundcontrols.h"
#include "formrows.h"
#include "formview.h"
#include "integerfield.h"
#include "l10n/l10n.h"
#include "theme/textstyles.h"
#include "volumetab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace ProjectBinding;

namespace {

QLabel *rowLabel(const QString &text, int width) {
  QLabel *label = FormRows::secondaryLabel(text, TextStyles::callout());
  label->setFixedWidth(width);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

} // namespace

QWidget *VolumeTab::volumeFormatSection(FormView &form) {
  QComboBox *filesystem = BoundControls::picker(form, BoundControls::enumChoices<FilesystemKind>(),
                                                bind(form.state(), &DMGProject::filesystem));
  filesystem->setAccessibleName("Format");
  return FormRows::section(L10n::t("section.volume_format"),
                           {FormRows::labeled("Format", filesystem)});
}

QWidget *VolumeTab::imageSizeSection(FormView &form) {
  AppState &state = form.state();
  QWidget *mode = BoundControls::radioGroup<bool>(form, {{"Automatic", true}, {"Manual", false}},
                                                  bind(state, &DMGProject::imageSizeAutomatic));
  auto *sizeRow = new QWidget;
  sizeRow->setObjectName("sizeRow");
  auto *row = new QHBoxLayout(sizeRow);
  row->setContentsMargins(0, 0, 0, 0);
  auto *size = new IntegerField(bind(state, &DMGProject::manualSizeMB), 90);
  size->setAccessibleName("Size:");
  row->addWidget(rowLabel("Size:", 44));
  row->addWidget(size);
  row->addWidget(FormRows::secondaryLabel("MB", QFont()));
  row->addStretch(1);
  form.onRefresh(sizeRow, [sizeRow, size, &state] {
    const bool automatic = state.project().imageSizeAutomatic;
    size->refresh();
    size->setEnabled(!automatic);
    BoundControls::setDimmed(sizeRow, automatic);
  });
  return FormRows::section("Image Size", {mode, sizeRow});
}

QWidget *VolumeTab::encryptionSection(FormView &form) {
  AppState &state = form.state();
  QWidget *mode = BoundControls::radioGroup(form, BoundControls::enumChoices<ImageEncryption>(),
                                            bind(state, &DMGProject::encryption));
  auto *passwordRow = new QWidget;
  passwordRow->setObjectName("passwordRow");
  auto *row = new QHBoxLayout(passwordRow);
  row->setContentsMargins(0, 0, 0, 0);
  QLineEdit *password =
      BoundControls::secureField(form, bind(state, &DMGProject::encryptionPassword));
  password->setAccessibleName("Password:");
  row->addWidget(rowLabel("Password:", 70));
  row->addWidget(password, 1);
  form.onRefresh(passwordRow, [passwordRow, password, &state] {
    const bool none = state.project().encryption == ImageEncryption::none;
    password->setEnabled(!none);
    BoundControls::setDimmed(passwordRow, none);
  });
  return FormRows::section("Encryption", {mode, passwordRow});
}

QWidget *VolumeTab::optionsSection(FormView &form) {
  AppState &state = form.state();
  QComboBox *format = BoundControls::picker(form, BoundControls::enumChoices<DMGFormat>(),
                                            bind(state, &DMGProject::format));
  format->setAccessibleName("Compression");
  return FormRows::section(
      "Options", {FormRows::labeled("Compression", format),
                  BoundControls::wrappingCheckBox(form, "Internet-enable (auto-expand on download)",
                                                  bind(state, &DMGProject::internetEnabled))});
}
