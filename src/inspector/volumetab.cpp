#include "volumetab.h"

#include "boundcontrols.h"
#include "formbuttons.h"
#include "formrows.h"
#include "formview.h"
#include "l10n/l10n.h"
#include "picturebox.h"
#include "theme/textstyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ProjectBinding;

void VolumeTab::build(FormView &form) {
  const QList<QWidget *> sections{volumeNameSection(form),   signingSection(form),
                                  volumeFormatSection(form), imageSizeSection(form),
                                  encryptionSection(form),   optionsSection(form)};
  for (QWidget *section : sections) {
    if (section != sections.front())
      form.addRow(FormRows::divider());
    form.addRow(section);
  }
}

QWidget *VolumeTab::volumeNameSection(FormView &form) {
  AppState &state = form.state();
  QLineEdit *name =
      BoundControls::textField(form, "Volume name", bind(state, &DMGProject::volumeName));
  name->setAccessibleName("Volume name");

  auto *well =
      new PictureBox({.cornerRadius = 6, .inset = 3, .filled = true, .placeholder = "Default"});
  well->setObjectName("volumeIcon");
  well->setFixedSize(68, 68);
  auto *choose = new QPushButton("Choose…");
  QObject::connect(choose, &QPushButton::clicked, &state, &AppState::pickVolumeIcon);
  auto *useDefault = new QPushButton("Use Default");
  QObject::connect(useDefault, &QPushButton::clicked, &state, [&state] {
    state.editProject([](DMGProject &p) { p.volumeIconPath.clear(); });
    state.markDirty();
  });
  form.onRefresh(well, [well, useDefault, &state] {
    well->setPath(state.project().volumeIconPath);
    useDefault->setEnabled(!state.project().volumeIconPath.isEmpty());
  });
  auto *iconRow = new QWidget;
  auto *row = new QHBoxLayout(iconRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto *buttons = new QVBoxLayout;
  buttons->setSpacing(6);
  for (QPushButton *button : {choose, useDefault}) {
    button->setFixedWidth(110);
    buttons->addWidget(button);
  }
  row->addWidget(well);
  row->addLayout(buttons);
  row->addStretch(1);
  return FormRows::section(L10n::t("section.volume_name"), {name, iconRow});
}

QWidget *VolumeTab::signingSection(FormView &form) {
  AppState &state = form.state();
  auto *modeRow = new QWidget;
  auto *row = new QHBoxLayout(modeRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  QComboBox *mode = BoundControls::picker(form, BoundControls::enumChoices<SigningMode>(),
                                          bind(state, &DMGProject::signingMode));
  mode->setAccessibleName("Signing");
  row->addWidget(mode);
  row->addWidget(FormButtons::help("Sign with a Developer ID and, optionally, submit to Apple’s "
                                   "notary service so the image opens without Gatekeeper "
                                   "warnings."));
  row->addStretch(1);

  QLineEdit *identityField = BoundControls::textField(
      form, "Developer ID Application: Name (TEAMID)", bind(state, &DMGProject::codeSignIdentity));
  identityField->setAccessibleName("Signing identity");
  QWidget *identity = FormRows::labeled("Signing identity", identityField);
  QLineEdit *profileField =
      BoundControls::textField(form, "profile name", bind(state, &DMGProject::notaryProfile));
  profileField->setAccessibleName("Notary keychain profile");
  QWidget *profile = FormRows::labeled("Notary keychain profile", profileField);
  QLabel *caption = FormRows::secondaryLabel(
      "Create once with:  xcrun notarytool store-credentials", TextStyles::caption2());
  form.onRefresh(identity, [identity, profile, caption, &state] {
    const SigningMode chosen = state.project().signingMode;
    identity->setVisible(signs(chosen));
    profile->setVisible(notarizes(chosen));
    caption->setVisible(notarizes(chosen));
  });
  return FormRows::section("Code Signing & Notarization", {modeRow, identity, profile, caption});
}
