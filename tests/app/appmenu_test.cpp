#include "blockingbuild.h"
#include "state/fakeplatformui.h"

#include "app/applinks.h"
#include "app/appmenu.h"
#include "app/appmenubar.h"
#include "app/settingstab.h"
#include "app/settingsview.h"
#include "app/settingswindow.h"
#include "app/updater.h"
#include "app/velmoraapp.h"
#include "app/windowconfigurator.h"
#include "app/windowprefs.h"
#include "l10n/languagemanager.h"
#include "theme/thememanager.h"
#include "updateservicesstub.h"
#include "urlrecorder.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct AppMenuTest : ::testing::Test {
  FakePlatformUi ui;
  VelmoraApp app{&ui};

  ~AppMenuTest() override {
    for (const QString &key : {SettingsTab::key, WindowPrefs::openMaximizedKey})
      QSettings().remove(key);
  }
  QAction *item(const char *key) const { return app.menuBar()->action(key); }
};

TEST_F(AppMenuTest, MenusTitlesAndShortcuts) {
  QStringList menus;
  for (QAction *menu : app.mainWindow()->menuBar()->actions())
    menus.append(menu->text());
  EXPECT_EQ(menus, QStringList({"Velmora", "File", "Build", "Window", "Help"}));
  const struct {
    const char *key, *title, *shortcut;
  } items[] = {
      {"menu.about", "About Velmora", ""},
      {"menu.language", "Language…", ""},
      {"menu.theme", "Theme…", ""},
      {"menu.check_updates", "Check for Updates…", ""},
      {"menu.new_project", "New Project", "Ctrl+N"},
      {"menu.open", "Open…", "Ctrl+O"},
      {"menu.save", "Save", "Ctrl+S"},
      {"menu.save_as", "Save As…", "Ctrl+Shift+S"},
      {"menu.default_settings", "Default Settings…", "Ctrl+Shift+D"},
      {"menu.build_dmg", "Build DMG…", "Ctrl+B"},
      {"menu.open_maximized", "Open Maximized on Launch", ""},
      {"menu.fill_screen", "Fill Screen", "Meta+Ctrl+F"},
      {"menu.default_size", "Default Window Size", "Meta+Ctrl+0"},
      {"menu.help_website", "Velmora Website", ""},
      {"menu.help_preferences", "Help…", ""},
  };
  for (const auto &i : items) {
    ASSERT_TRUE(item(i.key)) << i.key;
    EXPECT_EQ(item(i.key)->text(), i.title);
    EXPECT_EQ(item(i.key)->shortcut().toString(), i.shortcut) << i.key;
  }
  // The titles are looked up again with the language.
  const QString code = LanguageManager::shared().code();
  QPointer<QAction> before = item("menu.save");
  LanguageManager::shared().setCode("system");
  EXPECT_FALSE(before);
  EXPECT_EQ(item("menu.save")->text(), "Save");
  LanguageManager::shared().setCode(code);
}

TEST_F(AppMenuTest, DocumentItemsCallTheState) {
  QTemporaryDir dir;
  app.state().editProject([](DMGProject &project) { project.volumeName = "Changed"; });
  item("menu.new_project")->trigger();
  EXPECT_NE(app.state().project().volumeName, "Changed");
  item("menu.save")->trigger(); // no document yet: a save panel
  ASSERT_EQ(ui.savePanels.size(), 1u);
  item("menu.open")->trigger();
  EXPECT_EQ(ui.openPanels.size(), 1u);
}

TEST_F(AppMenuTest, BuildItemIsOffWhileBuilding) {
  BlockingBuild build;
  FakePlatformUi buildUi;
  AppState state(buildUi, build.runner({}));
  QMenuBar bar;
  AppMenuBar menus(bar, state, LanguageManager::shared());
  QTemporaryDir dir;
  buildUi.fileAnswers.push_back(dir.filePath("out.dmg"));
  {
    BlockingBuild::Guard release{build};
    menus.action("menu.build_dmg")->trigger();
    ASSERT_TRUE(state.isBuilding());
    EXPECT_FALSE(menus.action("menu.build_dmg")->isEnabled());
    for (const char *key :
         {"menu.new_project", "menu.open", "menu.save", "menu.save_as", "menu.default_settings"})
      EXPECT_TRUE(menus.action(key)->isEnabled()) << key;
  }
  EXPECT_TRUE(processUntil([&] { return !state.isBuilding(); }));
  EXPECT_TRUE(menus.action("menu.build_dmg")->isEnabled());
}

TEST_F(AppMenuTest, SettingsItemsStoreThePaneAndOpenTheWindow) {
  const struct {
    const char *key;
    int pane;
    const char *shown;
  } cases[] = {{"menu.help_preferences", 5, "HelpSettings"},
               {"menu.language", 0, "LanguageSettings"},
               {"menu.theme", 1, "ThemeSettings"}};
  for (const auto &c : cases) {
    item(c.key)->trigger();
    EXPECT_EQ(QSettings().value(SettingsTab::key).toInt(), c.pane);
    SettingsWindow *window = app.settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(640, 500));
    auto *view = qobject_cast<SettingsView *>(window->content());
    ASSERT_TRUE(view);
    EXPECT_STREQ(view->pane()->metaObject()->className(), c.shown);
  }
  // A larger window keeps the content at its size, centred.
  SettingsWindow *window = app.settingsWindow();
  window->resize(800, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->content()->geometry(), QRect(80, 100, 640, 500));
  // The platform's settings command opens the pane last shown.
  app.settingsWindow()->hide();
  app.menuBar()->settingsAction()->trigger();
  EXPECT_TRUE(app.settingsWindow()->isVisible());
  EXPECT_EQ(SettingsTab::shared().value(), 1);
}

TEST_F(AppMenuTest, AboutPanelAndWebsite) {
  item("menu.about")->trigger();
  QMessageBox *panel = AppMenu::aboutPanel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->text(), "Velmora");
  EXPECT_TRUE(panel->informativeText().contains("1.0.27"));
  item("menu.about")->trigger(); // the same panel comes to the front
  EXPECT_EQ(AppMenu::aboutPanel(), panel);
  panel->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(processUntil([] { return !AppMenu::aboutPanel(); }));
  // With the application's icon, as the app has, the panel shows it.
  QApplication::setWindowIcon(VelmoraApp::applicationIcon());
  item("menu.about")->trigger();
  QApplication::setWindowIcon(QIcon());
  ASSERT_TRUE(AppMenu::aboutPanel());
  EXPECT_EQ(AppMenu::aboutPanel()->iconPixmap().size(), QSize(64, 64));
  AppMenu::aboutPanel()->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(processUntil([] { return !AppMenu::aboutPanel(); }));

  UrlRecorder urls;
  item("menu.help_website")->trigger();
  EXPECT_EQ(urls.opened, QList<QUrl>{AppLinks::website()});
}

TEST_F(AppMenuTest, CheckForUpdatesIsAUserCheck) {
  UpdateServicesStub updates;
  FakeNetwork &network = updates.network;
  const std::vector<UpdateAlert> &alerts = updates.alerts;
  item("menu.check_updates")->trigger(); // no answer from the network
  EXPECT_TRUE(processUntil([&] { return alerts.size() == 1; }));
  EXPECT_EQ(alerts[0].message, "Couldn’t Check for Updates");

  // The launch check is silent about the same failure, and absent when turned off.
  app.showMainWindow();
  EXPECT_EQ(network.requests.size(), 2);
  EXPECT_TRUE(processUntil([&] { return network.answered == 2; }));
  EXPECT_EQ(alerts.size(), 1u);
  Updater::setAutoCheck(false);
  app.showMainWindow();
  EXPECT_EQ(network.requests.size(), 2);
  QSettings().remove(Updater::autoCheckKey);
}

TEST_F(AppMenuTest, OpenMaximizedToggle) {
  QAction *toggle = item("menu.open_maximized");
  EXPECT_TRUE(toggle->isCheckable());
  EXPECT_TRUE(toggle->isChecked());
  const QRect geometry = app.mainWindow()->geometry();
  toggle->trigger();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(QSettings().value(WindowPrefs::openMaximizedKey).toString(), "false");
  EXPECT_EQ(app.mainWindow()->geometry(), geometry); // no resize of its own
  toggle->trigger();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(WindowPrefs::openMaximized());
}

TEST_F(AppMenuTest, SettingsWindowOpensCentredOverTheMainWindow) {
  // The main window's place at opening decides; an open window stays where the user put it.
  item("menu.language")->trigger();
  SettingsWindow *settings = app.settingsWindow();
  ASSERT_TRUE(settings && settings->isVisible());
  settings->move(settings->pos() + QPoint(15, 10));
  const QPoint moved = settings->pos();
  item("menu.theme")->trigger();
  EXPECT_EQ(settings->pos(), moved);
  settings->hide();

  // A window of the main window's kind that fits the test screen.
  QWidget window;
  window.show();
  const QRect area = window.screen()->availableGeometry();
  for (const QPoint &at : {area.topLeft() + QPoint(40, 30), area.topLeft() - QPoint(700, 500)}) {
    window.setGeometry(QRect(at, QSize(700, 520)));
    settings->centreOver(window);
    settings->show();
    const QRect frame = settings->frameGeometry();
    EXPECT_EQ(settings->size(), QSize(640, 500));
    if (area.contains(window.frameGeometry()))
      EXPECT_LE((frame.center() - window.frameGeometry().center()).manhattanLength(), 1);
    else // not off the screen, whatever the other window's place
      EXPECT_EQ(frame.topLeft(), area.topLeft());
    settings->hide();
  }
}

// A plain window carrying the configurators, as the main window's content does.
struct WindowSizing : ::testing::Test {
  ~WindowSizing() override {
    QSettings().remove(WindowPrefs::openMaximizedKey);
    WindowPrefs::setMainWindow(nullptr);
  }
  static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(WindowSizing, OpeningFollowsThePreference) {
  const struct {
    std::optional<QVariant> stored;
    bool fills;
  } cases[] = {{std::nullopt, true}, {true, true}, {QString("text"), true}, {false, false}};
  for (const auto &c : cases) {
    if (c.stored)
      QSettings().setValue(WindowPrefs::openMaximizedKey, *c.stored);
    else
      QSettings().remove(WindowPrefs::openMaximizedKey);
    QWidget window;
    window.resize(300, 200);
    new WindowConfigurator(&window);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowFullscreenButtonHint));
    EXPECT_TRUE(window.isVisible());
    if (c.fills) {
      EXPECT_EQ(window.frameGeometry(), available());
    } else {
      EXPECT_EQ(window.size(), QSize(1180, 760));
      // Centred, up to the rounding of an even size.
      EXPECT_LE((window.frameGeometry().center() - available().center()).manhattanLength(), 2);
    }
  }
}

TEST_F(WindowSizing, MenuCommandsActOnTheTargetWindow) {
  WindowPrefs::setMainWindow(nullptr);
  if (!QApplication::activeWindow()) {
    WindowPrefs::fillScreen(); // no window: nothing happens
    WindowPrefs::defaultSize();
  }
  QMainWindow window;
  window.menuBar()->addMenu("File");
  window.setMinimumSize(1, 1);
  window.setGeometry(10, 10, 200, 150);
  window.show();
  WindowPrefs::setMainWindow(&window);
  WindowPrefs::defaultSize();
  ASSERT_TRUE(window.centralWidget() == nullptr);
  EXPECT_EQ(window.width(), 1180);
  EXPECT_EQ(window.height(), 760 + window.menuBar()->sizeHint().height());
  WindowPrefs::fillScreen(); // animated
  EXPECT_NE(window.frameGeometry(), available());
  EXPECT_TRUE(processUntil([&] { return window.frameGeometry() == available(); }));
}

TEST_F(WindowSizing, AppearanceFollowsTheScheme) {
  QWidget window;
  auto *appearance = new WindowAppearanceConfigurator(ColorScheme::dark, &window);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.palette().color(QPalette::Window),
            ThemeManager::palette(ColorScheme::dark).color(QPalette::Window));
  appearance->setScheme(ColorScheme::light);
  appearance->setScheme(std::nullopt); // the last one wins
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.testAttribute(Qt::WA_SetPalette));
}

} // namespace
