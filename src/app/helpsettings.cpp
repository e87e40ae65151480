#include "helpsettings.h"

#include "app/applinks.h"
#include "app/settingsstyle.h"
#include "l10n/l10n.h"
#include "theme/symbolimage.h"
#include "theme/textstyles.h"
#include "theme/thememanager.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

HelpSettings::HelpSettings(LanguageManager &, ThemeManager &theme, QWidget *parent)
    : QWidget(parent), mLink(new QPushButton(AppLinks::website().toString())),
      mVisit(new QPushButton(L10n::t("about.visit"))) {
  auto *stack = new QVBoxLayout(this);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(18);

  QFont title = TextStyles::title2();
  title.setBold(true);
  stack->addWidget(SettingsStyle::label(L10n::t("settings.help"), title));
  QLabel *intro = SettingsStyle::label(L10n::t("help.intro"), TextStyles::body(), true);
  intro->setWordWrap(true);
  stack->addWidget(intro);

  auto *website = new QVBoxLayout;
  website->setContentsMargins(10, 10, 10, 10);
  website->setSpacing(10);
  auto *row = new QHBoxLayout;
  row->setSpacing(10);
  auto *globe = new QLabel;
  globe->setPixmap(QPixmap::fromImage(
      SymbolImage::image(QStringLiteral("globe"), 16, theme.accent(), devicePixelRatioF())));
  row->addWidget(globe);
  mLink->setFlat(true);
  mLink->setCursor(Qt::PointingHandCursor);
  mLink->setFont(TextStyles::system(14, QFont::DemiBold));
  mLink->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                           .arg(theme.accent().name()));
  connect(mLink, &QPushButton::clicked, this, AppLinks::openWebsite);
  row->addWidget(mLink);
  row->addStretch(1);
  website->addLayout(row);
  website->addWidget(
      SettingsStyle::label(L10n::t("help.website_hint"), TextStyles::caption(), true));
  mVisit->setDefault(true);
  connect(mVisit, &QPushButton::clicked, this, AppLinks::openWebsite);
  website->addWidget(mVisit, 0, Qt::AlignLeft);
  stack->addWidget(SettingsStyle::groupBox(L10n::t("help.website"), website));
  stack->addStretch(1);

  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto *shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, mVisit, &QPushButton::click);
  }
}
