#include "settingswindow.h"

#include "l10n/languagemanager.h"
#include "theme/thememanager.h"

#include <QShowEvent>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(ThemeManager &theme, LanguageManager &lang, QWidget *parent)
    : QWidget(parent, Qt::Window), mTheme(theme), mLang(lang) {
  setWindowTitle(QStringLiteral("Settings"));
  resize(640, 420);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuildIfNeeded();
  connect(&mTheme, &ThemeManager::changed, this, &SettingsWindow::rebuildIfNeeded);
  connect(&mLang, &LanguageManager::codeChanged, this, &SettingsWindow::rebuildIfNeeded);
}

QString SettingsWindow::identity(const ThemeManager &theme, const LanguageManager &lang) {
  return QStringLiteral("settings-") + theme.theme().rawValue() + QLatin1Char('-') + lang.code();
}

QWidget *SettingsWindow::makeContent() {
  // The panes' place, until the settings view fills it.
  auto *content = new QWidget;
  QPalette tint;
  tint.setColor(QPalette::Highlight, mTheme.accent());
  content->setPalette(tint);
  return content;
}

void SettingsWindow::rebuildIfNeeded() {
  const QString now = identity(mTheme, mLang);
  if (mContent && now == mIdentity)
    return;
  mIdentity = now;
  QWidget *content = makeContent();
  if (mContent) {
    delete layout()->replaceWidget(mContent, content);
    // Later, since the change may come from inside the old content (the theme pane).
    mContent->hide();
    mContent->deleteLater();
  } else {
    layout()->addWidget(content);
  }
  mContent = content;
}

void SettingsWindow::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!event->spontaneous())
    mTheme.applyEverywhere();
}
