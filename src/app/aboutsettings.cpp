#include "aboutsettings.h"

#include "app/applinks.h"
#include "app/settingsstyle.h"
#include "app/updater.h"
#include "l10n/l10n.h"
#include "theme/textstyles.h"
#include "theme/thememanager.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString AboutSettings::linkTitle() {
  const QString host = AppLinks::website().host();
  return host.isEmpty() ? AppLinks::host() : host;
}

AboutSettings::AboutSettings(LanguageManager &, ThemeManager &theme, QWidget *parent)
    : QWidget(parent) {
  auto *stack = new QVBoxLayout(this);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(12);
  stack->addStretch(1);

  if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
    mIcon = new QLabel;
    mIcon->setPixmap(icon.pixmap(84, 84));
    mIcon->setFixedSize(84, 84);
    mIcon->setScaledContents(true);
    stack->addWidget(mIcon, 0, Qt::AlignHCenter);
  }
  QFont title = TextStyles::title();
  title.setBold(true);
  stack->addWidget(SettingsStyle::label(QStringLiteral("Velmora"), title), 0, Qt::AlignHCenter);
  mVersion = SettingsStyle::label(L10n::t("about.version").replace("%@", Updater::currentVersion()),
                                  TextStyles::body(), true);
  stack->addWidget(mVersion, 0, Qt::AlignHCenter);
  QLabel *tagline = SettingsStyle::label(L10n::t("about.tagline"), TextStyles::callout(), true);
  tagline->setAlignment(Qt::AlignHCenter);
  tagline->setWordWrap(true);
  stack->addWidget(tagline);
  // A 4-point gap with the usual spacing on both sides of it.
  stack->addSpacing(4 + stack->spacing());

  mVisit = new QPushButton(L10n::t("about.visit"));
  connect(mVisit, &QPushButton::clicked, this, AppLinks::openWebsite);
  stack->addWidget(mVisit, 0, Qt::AlignHCenter);

  mHost = new QPushButton(linkTitle());
  mHost->setFlat(true);
  mHost->setCursor(Qt::PointingHandCursor);
  mHost->setFont(TextStyles::caption());
  mHost->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                           .arg(theme.accent().name()));
  connect(mHost, &QPushButton::clicked, this, AppLinks::openWebsite);
  stack->addWidget(mHost, 0, Qt::AlignHCenter);

  stack->addWidget(SettingsStyle::label(L10n::t("about.copyright"), TextStyles::caption2(), true),
                   0, Qt::AlignHCenter);
  stack->addStretch(1);
}
