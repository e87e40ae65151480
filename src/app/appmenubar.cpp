#include "appmenubar.h"

#include "app/applinks.h"
#include "app/appmenu.h"
#include "app/settingstab.h"
#include "app/updater.h"
#include "app/windowprefs.h"
#include "l10n/l10n.h"
#include "l10n/languagemanager.h"
#include "state/appstate.h"

#include <QApplication>
#include <QMenuBar>

AppMenuBar::AppMenuBar(QMenuBar &bar, AppState &state, LanguageManager &lang)
    : QObject(&bar), mBar(bar), mState(state) {
  rebuild();
  connect(&lang, &LanguageManager::codeChanged, this, &AppMenuBar::rebuild);
  connect(&state, &AppState::changed, this, [this](AppState::Field field) {
    if (field == AppState::Field::isBuilding)
      if (QAction *build = action("menu.build_dmg"))
        build->setEnabled(!mState.isBuilding());
  });
}

QAction *AppMenuBar::add(QMenu &menu, const QString &key, const QKeySequence &shortcut,
                         std::function<void()> action) {
  QAction *item = menu.addAction(L10n::t(key));
  item->setShortcut(shortcut);
  item->setShortcutContext(Qt::ApplicationShortcut);
  if (action)
    connect(item, &QAction::triggered, this, std::move(action));
  mActions.insert(key, item);
  return item;
}

void AppMenuBar::rebuild() {
  // The menus and their items go with them.
  for (QAction *menu : mBar.actions())
    delete menu->menu();
  mBar.clear();
  mActions.clear();
  AppState &state = mState;
  const auto cmd = [](Qt::Key key, Qt::KeyboardModifiers extra = {}) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key));
  };

  QMenu &app = *mBar.addMenu(QStringLiteral("Velmora"));
  add(app, "menu.about", {}, AppMenu::showAbout);
  app.addSeparator();
  add(app, "menu.language", {}, [] { AppMenu::openSettings(SettingsTab::language); });
  add(app, "menu.theme", {}, [] { AppMenu::openSettings(SettingsTab::theme); });
  add(app, "menu.check_updates", {}, [] { Updater::check(true); });
  app.addSeparator();
  // The platform's own settings command opens the pane last shown.
  mSettings = app.addAction(QStringLiteral("Settings…"));
  mSettings->setShortcut(cmd(Qt::Key_Comma));
  mSettings->setShortcutContext(Qt::ApplicationShortcut);
  connect(mSettings, &QAction::triggered, this,
          [] { AppMenu::openSettings(SettingsTab::shared().value()); });
  app.addSeparator();
  QAction *quit = app.addAction(QStringLiteral("Quit Velmora"));
  quit->setShortcut(cmd(Qt::Key_Q));
  quit->setShortcutContext(Qt::ApplicationShortcut);
  // Ends the event loop also while a build runs, whose sheet refuses to close.
  connect(quit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });

  QMenu &file = *mBar.addMenu(QStringLiteral("File"));
  add(file, "menu.new_project", cmd(Qt::Key_N), [&state] { state.newProject(); });
  add(file, "menu.open", cmd(Qt::Key_O), [&state] { state.open(); });
  file.addSeparator();
  add(file, "menu.save", cmd(Qt::Key_S), [&state] { state.save(); });
  add(file, "menu.save_as", cmd(Qt::Key_S, Qt::ShiftModifier), [&state] { state.saveAs(); });
  file.addSeparator();
  add(file, "menu.default_settings", cmd(Qt::Key_D, Qt::ShiftModifier),
      [&state] { state.resetToDefaultSettings(); });

  QMenu &build = *mBar.addMenu(L10n::t("menu.build"));
  add(build, "menu.build_dmg", cmd(Qt::Key_B), [&state] {
    state.build();
  })->setEnabled(!state.isBuilding());

  QMenu &window = *mBar.addMenu(QStringLiteral("Window"));
  QAction *minimize = window.addAction(QStringLiteral("Minimize"));
  minimize->setShortcut(cmd(Qt::Key_M));
  connect(minimize, &QAction::triggered, this, [] {
    if (QWidget *target = WindowPrefs::targetWindow())
      target->showMinimized();
  });
  connect(window.addAction(QStringLiteral("Zoom")), &QAction::triggered, this, [] {
    if (QWidget *target = WindowPrefs::targetWindow())
      target->isMaximized() ? target->showNormal() : target->showMaximized();
  });
  window.addSeparator();
  QAction *maximized = add(window, "menu.open_maximized", {}, {});
  maximized->setCheckable(true);
  maximized->setChecked(WindowPrefs::openMaximized());
  connect(maximized, &QAction::triggered, this, [maximized] {
    WindowPrefs::setOpenMaximized(!WindowPrefs::openMaximized());
    maximized->setChecked(WindowPrefs::openMaximized());
  });
  // The check mark shows the stored value, whoever changed it.
  connect(&window, &QMenu::aboutToShow, this,
          [maximized] { maximized->setChecked(WindowPrefs::openMaximized()); });
  window.addSeparator();
  // ⌃⌘: Qt's Meta is the Control key of a Mac keyboard, its Ctrl the Command key.
  add(window, "menu.fill_screen", cmd(Qt::Key_F, Qt::MetaModifier), WindowPrefs::fillScreen);
  add(window, "menu.default_size", cmd(Qt::Key_0, Qt::MetaModifier), WindowPrefs::defaultSize);

  QMenu &help = *mBar.addMenu(QStringLiteral("Help"));
  add(help, "menu.help_website", {}, AppLinks::openWebsite);
  add(help, "menu.help_preferences", {}, [] { AppMenu::openSettings(SettingsTab::help); });
}
