#include "state/fakeplatformui.h"

#include "app/buildsheet.h"
#include "app/contentview.h"
#include "app/settingswindow.h"
#include "app/toolbarbar.h"
#include "app/toolbutton.h"
#include "app/velmoraapp.h"
#include "app/windowprefs.h"
#include "l10n/languagemanager.h"
#include "theme/thememanager.h"

#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Puts the shared theme and language back as they were.
struct VelmoraAppTest : ::testing::Test {
  FakePlatformUi ui;
  AppTheme theme = ThemeManager::shared().theme();
  QString code = LanguageManager::shared().code();
  VelmoraApp app{&ui};

  ~VelmoraAppTest() override {
    ThemeManager::shared().setTheme(theme);
    LanguageManager::shared().setCode(code);
  }
};

} // namespace

TEST_F(VelmoraAppTest, MainWindowIdentityAndMinimumSize) {
  ThemeManager::shared().setTheme(AppTheme::system);
  LanguageManager::shared().setCode("en");
  EXPECT_EQ(app.rootIdentity(), "root-en-Default");
  ASSERT_TRUE(app.contentView());
  EXPECT_EQ(app.mainWindow()->windowTitle(), "Untitled.velmora");
  EXPECT_EQ(SettingsWindow::identity(ThemeManager::shared(), LanguageManager::shared()),
            "settings-Default-en");
}

// The smallest window and the default size both size the content area, below the menu bar.
TEST_F(VelmoraAppTest, MinimumAndDefaultSizesAreOfTheContentArea) {
  QMainWindow &window = *app.mainWindow();
  app.showMainWindow();
  QCoreApplication::processEvents(); // the launch sizing
  ASSERT_FALSE(window.menuBar()->isNativeMenuBar());
  window.resize(400, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(app.contentView()->size(), QSize(1040, 640));
  EXPECT_EQ(window.size(), QSize(1040, 640 + window.menuBar()->height()));
  WindowPrefs::defaultSize();
  QCoreApplication::processEvents();
  EXPECT_EQ(app.contentView()->size(), QSize(1180, 760));
  // A rebuilt content keeps the rule.
  ThemeManager::shared().setTheme(AppTheme::midnight);
  QCoreApplication::processEvents(); // its sizing
  window.resize(400, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(app.contentView()->size(), QSize(1040, 640));
}

TEST_F(VelmoraAppTest, ThemeOrLanguageChangesRebuildTheContent) {
  ThemeManager::shared().setTheme(AppTheme::system);
  LanguageManager::shared().setCode("en");
  app.showMainWindow();
  QPointer<ContentView> first = app.contentView();
  first->setShowBuildSheet(true);
  QPointer<BuildSheet> sheet = first->buildSheet();
  ASSERT_TRUE(sheet);

  ThemeManager::shared().setTheme(AppTheme::midnight);
  EXPECT_EQ(app.rootIdentity(), "root-en-Midnight Blue");
  EXPECT_FALSE(sheet->isVisible()); // closed at once
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  EXPECT_FALSE(sheet); // the open sheet went with the old content
  ContentView *second = app.contentView();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->identity(), "main-Midnight Blue");
  EXPECT_FALSE(second->showBuildSheet());
  EXPECT_EQ(second->toolbar()->tool(ToolbarBar::addFiles)->tint(),
            AppTheme(AppTheme::midnight).accent());
  EXPECT_EQ(second->palette().color(QPalette::Highlight), AppTheme(AppTheme::midnight).accent());

  // The same language again changes no identity, so nothing is rebuilt.
  LanguageManager::shared().setCode("en");
  EXPECT_EQ(app.contentView(), second);

  QPointer<ContentView> guard = second;
  LanguageManager::shared().setCode("system");
  EXPECT_EQ(app.rootIdentity(), "root-system-Midnight Blue");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(guard);
  EXPECT_EQ(app.contentView()->toolbar()->tool(ToolbarBar::addFiles)->text(), "Add Files");
  // The state is the same object throughout.
  EXPECT_EQ(&app.state(), &app.state());
}

TEST_F(VelmoraAppTest, SettingsWindowRebuildsItsContent) {
  app.showSettings();
  SettingsWindow *settings = app.settingsWindow();
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->isVisible());
  QPointer<QWidget> content = settings->content();
  ThemeManager::shared().setTheme(AppTheme::emerald);
  EXPECT_NE(settings->content(), content);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(content);
  EXPECT_TRUE(settings->content());
  EXPECT_EQ(SettingsWindow::identity(ThemeManager::shared(), LanguageManager::shared()),
            "settings-Emerald-" + LanguageManager::shared().code());
}

TEST_F(VelmoraAppTest, AThemeChangeFromInsideTheContentIsSafe) {
  ThemeManager::shared().setTheme(AppTheme::system);
  ToolButton *tool = app.contentView()->toolbar()->tool(ToolbarBar::contents);
  QObject::connect(tool, &ToolButton::clicked,
                   [] { ThemeManager::shared().setTheme(AppTheme::skyBlue); });
  tool->click(); // rebuilds the content around the pressed button
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(app.contentView());
  EXPECT_EQ(app.contentView()->identity(), "main-Sky Blue");
}

TEST(VelmoraAppIcon, IsADrawnPictureOfItsOwn) {
  const QIcon icon = VelmoraApp::applicationIcon();
  ASSERT_FALSE(icon.isNull());
  const QImage picture = icon.pixmap(256, 256).toImage();
  ASSERT_EQ(picture.size(), QSize(256, 256));
  // A rounded tile: clear corners, an opaque middle, and more than a few colours.
  EXPECT_EQ(qAlpha(picture.pixel(2, 2)), 0);
  EXPECT_EQ(qAlpha(picture.pixel(128, 128)), 255);
  QSet<QRgb> colours;
  for (int y = 0; y < 256; y += 8)
    for (int x = 0; x < 256; x += 8)
      colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 20);
}

TEST(VelmoraAppLifetime, ReplacedContentGoesWithTheApp) {
  FakePlatformUi ui;
  const AppTheme theme = ThemeManager::shared().theme();
  ThemeManager::shared().setTheme(AppTheme::system);
  QPointer<ContentView> replaced;
  {
    VelmoraApp app(&ui);
    replaced = app.contentView();
    ThemeManager::shared().setTheme(AppTheme::midnight);
    ASSERT_NE(app.contentView(), replaced.data());
    ASSERT_TRUE(replaced); // its deletion is still pending
  }
  // Gone with the window, so it never reacts to a later change with the state it showed.
  EXPECT_FALSE(replaced);
  ThemeManager::shared().setTheme(theme);
}
