#include "settingswindow.h"

#include "app/settingsview.h"
#include "app/windowprefs.h"
#include "l10n/languagemanager.h"
#include "theme/thememanager.h"

#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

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

void SettingsWindow::centreOver(const QWidget &window) {
  // Until the window manager has framed this window once, the other window's frame stands in.
  QMargins frame = WindowPrefs::frameMargins(*this);
  if (frame.isNull())
    frame = WindowPrefs::frameMargins(window);
  QRect outer(QPoint(), size().grownBy(frame));
  outer.moveCenter(window.geometry().marginsAdded(WindowPrefs::frameMargins(window)).center());
  if (const QScreen *screen = window.screen()) {
    const QRect area = screen->availableGeometry();
    // The title bar stays on the screen first.
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
  }
  setGeometry(outer.marginsRemoved(frame));
}

void SettingsWindow::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!event->spontaneous())
    mTheme.applyEverywhere();
}
