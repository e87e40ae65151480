#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class AppState;
class LanguageManager;
class QAction;
class QMenu;
class QMenuBar;

// The menu bar of the main window: the application, File, Build, Window and Help menus. The
// titles are looked up anew whenever the language changes; the commands act on the one
// editor state. Shortcuts reach every window of the application, as a global menu bar would.
class AppMenuBar : public QObject {
  Q_OBJECT

public:
  AppMenuBar(QMenuBar &bar, AppState &state, LanguageManager &lang);

  // The item titled by a localisation key ("menu.build_dmg"); none for an unknown key.
  QAction *action(const QString &key) const { return mActions.value(key); }
  // The platform's settings command of the application menu.
  QAction *settingsAction() const { return mSettings; }

private:
  void rebuild();
  QAction *add(QMenu &menu, const QString &key, const QKeySequence &shortcut,
               std::function<void()> action);

  QMenuBar &mBar;
  AppState &mState;
  QHash<QString, QPointer<QAction>> mActions;
  QPointer<QAction> mSettings;
};
