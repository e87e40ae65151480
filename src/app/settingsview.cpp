#include "settingsview.h"

#include "app/aboutsettings.h"
#include "app/helpsettings.h"
#include "app/languagesettings.h"
#include "app/preftabbutton.h"
#include "app/settingsstyle.h"
#include "app/settingstab.h"
#include "app/themesettings.h"
#include "app/updatessettings.h"
#include "l10n/l10n.h"
#include "l10n/languagemanager.h"
#include "theme/textstyles.h"
#include "theme/thememanager.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The sidebar's background: the theme's chrome gradient from top to bottom.
class Sidebar : public QWidget {
public:
  explicit Sidebar(AppTheme theme) : mTheme(theme) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, mTheme.chromeGradient().top);
    gradient.setColorAt(1, mTheme.chromeGradient().bottom);
    QPainter(this).fillRect(rect(), gradient);
  }

private:
  AppTheme mTheme;
};

class VerticalDivider : public QWidget {
public:
  explicit VerticalDivider(QColor color) : mColor(color) { setFixedWidth(1); }

protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), mColor); }

private:
  QColor mColor;
};

} // namespace

const QList<SettingsView::PrefTab> &SettingsView::tabs() {
  static const QList<PrefTab> table{
      {SettingsTab::language, QStringLiteral("settings.language"), QStringLiteral("globe")},
      {SettingsTab::theme, QStringLiteral("settings.theme"), QStringLiteral("paintpalette.fill")},
      {SettingsTab::updates, QStringLiteral("settings.updates"),
       QStringLiteral("arrow.triangle.2.circlepath")},
      {SettingsTab::about, QStringLiteral("settings.about"), QStringLiteral("info.circle.fill")},
      {SettingsTab::help, QStringLiteral("settings.help"),
       QStringLiteral("questionmark.circle.fill")},
  };
  return table;
}

SettingsView::SettingsView(ThemeManager &theme, LanguageManager &lang, QWidget *parent)
    : QWidget(parent), mTheme(theme), mLang(lang) {
  setFixedSize(contentSize);
  QPalette tint;
  tint.setColor(QPalette::Highlight, mTheme.accent());
  tint.setColor(QPalette::Link, mTheme.accent());
  setPalette(tint);

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(makeSidebar());
  row->addWidget(new VerticalDivider(mTheme.theme().dividerColor()));
  mPaneArea = new QWidget;
  mPaneArea->setAutoFillBackground(true);
  mPaneArea->setBackgroundRole(QPalette::Window);
  auto *area = new QVBoxLayout(mPaneArea);
  area->setContentsMargins(0, 0, 0, 0);
  row->addWidget(mPaneArea, 1);

  refresh();
  connect(&SettingsTab::shared(), &SettingsTab::changed, this, &SettingsView::refresh);
  connect(&mLang, &LanguageManager::codeChanged, this, &SettingsView::refresh);
  connect(&mTheme, &ThemeManager::changed, this, &SettingsView::refresh);
}

QWidget *SettingsView::makeSidebar() {
  auto *sidebar = new Sidebar(mTheme.theme());
  sidebar->setFixedWidth(sidebarWidth);
  auto *column = new QVBoxLayout(sidebar);
  column->setContentsMargins(8, 0, 8, 10);
  column->setSpacing(4);
  QLabel *header = SettingsStyle::label(QStringLiteral("Velmora"),
                                        TextStyles::system(11, QFont::DemiBold), true);
  header->setContentsMargins(10, 12, 10, 6);
  column->addWidget(header);
  for (const PrefTab &tab : tabs())
    column->addWidget(prefTabButton(tab));
  column->addStretch(1);
  return sidebar;
}

PrefTabButton *SettingsView::prefTabButton(const PrefTab &tab) {
  auto *button = new PrefTabButton(tab.symbol, L10n::t(tab.titleKey), mTheme.accent());
  button->setProperty("tabId", tab.id);
  connect(button, &QAbstractButton::clicked, this,
          [id = tab.id] { SettingsTab::shared().setValue(id); });
  mButtons.append(button);
  return button;
}

PrefTabButton *SettingsView::tabButton(int id) const {
  for (PrefTabButton *button : mButtons)
    if (button->property("tabId").toInt() == id)
      return button;
  return nullptr;
}

QString SettingsView::paneIdentity() const {
  return mLang.code() + QLatin1Char('-') + QString::number(SettingsTab::shared().value()) +
         QLatin1Char('-') + mTheme.theme().rawValue();
}

QWidget *SettingsView::makePane(int tab) {
  switch (tab) {
  case SettingsTab::language:
    return new LanguageSettings(mLang);
  case SettingsTab::theme:
    return new ThemeSettings(mTheme, mLang);
  case SettingsTab::updates:
    return new UpdatesSettings(mLang);
  case SettingsTab::about:
    return new AboutSettings(mLang, mTheme);
  default:
    return new HelpSettings(mLang, mTheme);
  }
}

void SettingsView::refresh() {
  const int tab = SettingsTab::shared().value();
  for (PrefTabButton *button : mButtons)
    button->setSelected(button->property("tabId").toInt() == tab);
  const QString identity = paneIdentity();
  if (mPane && identity == mPaneIdentity)
    return;
  mPaneIdentity = identity;
  QWidget *pane = makePane(tab);
  if (mPane) {
    delete mPaneArea->layout()->replaceWidget(mPane, pane);
    // Later, since the change may come from inside the old pane.
    mPane->hide();
    mPane->deleteLater();
  } else {
    mPaneArea->layout()->addWidget(pane);
  }
  mPane = pane;
}
