#include "settingswindow.h"

#include "app/settingsview.h"
#include "l10n/languagemanager.h"
#include "theme/thememanager.h"

#include <QShowEvent>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(ThemeManager &theme, LanguageManager &lang, QWidget *parent)
    : QWidget(parent, Qt::Window), mTheme(theme), mLang(lang) {
  setWindowTitle(QStringLiteral("Settings"));
  // The content keeps its size, centred in a window that may be made larger.
  setMinimumSize(SettingsView::contentSize);
  resize(SettingsView::contentSize);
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
  return new SettingsView(mTheme, mLang);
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
    static_cast<QVBoxLayout *>(layout())->addWidget(content, 0, Qt::AlignCenter);
  }
  mContent = content;
}

void SettingsWindow::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!event->spontaneous())
    mTheme.applyEverywhere();
}
