#include "theme/thememanager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the emissions of one signal.
struct Counter {
  template <typename Signal> Counter(ThemeManager &manager, Signal signal) {
    QObject::connect(&manager, signal, &manager, [this] { ++n; });
  }
  int count() const { return n; }
  int n = 0;
};

class ThemeManagerTest : public ::testing::Test {
protected:
  void SetUp() override { QSettings().remove(ThemeManager::storageKey); }
  void TearDown() override { QSettings().remove(ThemeManager::storageKey); }

  static QVariant stored() { return QSettings().value(ThemeManager::storageKey); }
  static bool applicationIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
  }
};

} // namespace

TEST_F(ThemeManagerTest, StoredNameGivesTheTheme) {
  struct Case {
    const char *stored; // null: nothing stored
    AppTheme expected;
    const char *afterwards;
  };
  const Case cases[] = {
      {nullptr, AppTheme::system, nullptr},
      {"Default", AppTheme::system, "Default"},
      {"Midnight Blue", AppTheme::midnight, "Midnight Blue"},
      {"Emerald", AppTheme::emerald, "Emerald"},
      {"Sky Blue", AppTheme::skyBlue, "Sky Blue"},
      {"Sunset", AppTheme::skyBlue, "Sky Blue"},
      {"sky blue", AppTheme::system, "sky blue"},
      {"Neon", AppTheme::system, "Neon"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    QSettings settings;
    if (c.stored)
      settings.setValue(ThemeManager::storageKey, c.stored);
    else
      settings.remove(ThemeManager::storageKey);
    ThemeManager manager;
    EXPECT_EQ(manager.theme(), c.expected);
    if (c.afterwards)
      EXPECT_EQ(stored().toString(), c.afterwards);
    else
      EXPECT_FALSE(stored().isValid());
  }
}

TEST_F(ThemeManagerTest, FirstApplicationWaitsForTheEventLoop) {
  QSettings().setValue(ThemeManager::storageKey, "Emerald");
  ThemeManager manager;
  Counter changed(manager, &ThemeManager::changed);
  EXPECT_EQ(changed.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(applicationIsDark());

  // A manager gone before the loop turns applies nothing.
  QSettings().setValue(ThemeManager::storageKey, "Default");
  auto *gone = new ThemeManager;
  delete gone;
  QCoreApplication::processEvents();
  EXPECT_TRUE(applicationIsDark());
}

TEST_F(ThemeManagerTest, SettingTheThemeStoresAndAppliesIt) {
  ThemeManager manager;
  QCoreApplication::processEvents();
  QWidget first, second;
  first.show();
  second.show();

  Counter willChange(manager, &ThemeManager::themeWillChange);
  Counter changed(manager, &ThemeManager::changed);
  manager.setTheme(AppTheme::midnight);
  EXPECT_EQ(stored().toString(), "Midnight Blue");
  EXPECT_EQ(manager.colorScheme(), ColorScheme::dark);
  EXPECT_TRUE(applicationIsDark());
  QCoreApplication::processEvents(); // widgets pick the palette up from a posted event
  for (QWidget *window : {&first, &second})
    EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 128);

  manager.setTheme(AppTheme::system);
  EXPECT_EQ(stored().toString(), "Default");
  EXPECT_FALSE(applicationIsDark());
  QCoreApplication::processEvents();
  for (QWidget *window : {&first, &second})
    EXPECT_GT(window->palette().color(QPalette::Window).lightness(), 128);

  // The same theme again still writes the preference and applies it.
  QSettings().remove(ThemeManager::storageKey);
  manager.setTheme(AppTheme::system);
  EXPECT_EQ(stored().toString(), "Default");
  EXPECT_EQ(willChange.count(), 3);
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(ThemeManagerTest, AccentFollowsTheTheme) {
  ThemeManager manager;
  manager.setTheme(AppTheme::emerald);
  EXPECT_EQ(manager.accent(), AppTheme(AppTheme::emerald).accent());
  // The light theme keeps the platform's own accent even after a dark palette was applied.
  manager.setTheme(AppTheme::system);
  EXPECT_EQ(manager.accent(), systemAccentColor());
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Highlight), systemAccentColor());
}
