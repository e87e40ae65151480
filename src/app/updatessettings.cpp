#include "updatessettings.h"

#include "app/settingsstyle.h"
#include "app/updater.h"
#include "l10n/l10n.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

UpdatesSettings::UpdatesSettings(LanguageManager &, QWidget *parent)
    : QWidget(parent), mAutoCheck(new QCheckBox(L10n::t("updates.auto_check"))),
      mCheckNow(new QPushButton(L10n::t("updates.check_now"))) {
  QVBoxLayout *stack = SettingsStyle::scrolledColumn(this);

  QLayout *version = SettingsStyle::valueRow(L10n::t("updates.current"), Updater::currentVersion());
  version->setContentsMargins(8, 8, 8, 8);
  stack->addWidget(SettingsStyle::groupBox(L10n::t("updates.version"), version));

  auto *software = new QVBoxLayout;
  software->setContentsMargins(8, 8, 8, 8);
  software->setSpacing(10);
  mAutoCheck->setChecked(Updater::autoCheck());
  connect(mAutoCheck, &QCheckBox::toggled, this, [](bool on) { Updater::setAutoCheck(on); });
  software->addWidget(mAutoCheck);
  connect(mCheckNow, &QPushButton::clicked, this, [] { Updater::check(true); });
  software->addWidget(mCheckNow, 0, Qt::AlignLeft);
  stack->addWidget(SettingsStyle::groupBox(L10n::t("updates.software"), software));
  stack->addStretch(1);
}
