#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppState;
class ContentView;
class LanguageManager;
class PlatformUi;
class QMainWindow;
class SettingsWindow;
class ThemeManager;
class WidgetPlatformUi;

// The application: the one editor state, the shared theme and language managers, the main
// window with its content, and the settings window. The main window's content is built anew
// whenever its identity ("root-", language code, "-", theme name) changes, so a new theme or
// language shows at once with new texts and colours; the state and the managers stay.
class VelmoraApp : public QObject {
  Q_OBJECT

public:
  static inline const QString openMaximizedKey = QStringLiteral("openMaximized");

  // The process entry: makes the Qt application and the main window and runs until the user
  // quits.
  static int main(int argc, char **argv);

  // Without ui the dialogs are Qt Widgets dialogs over the main window.
  explicit VelmoraApp(PlatformUi *ui = nullptr);
  ~VelmoraApp() override;

  AppState &state() const { return *mState; }
  ThemeManager &theme() const { return mTheme; }
  LanguageManager &lang() const { return mLang; }
  QMainWindow *mainWindow() const { return mMainWindow.get(); }
  ContentView *contentView() const;
  // Made when it is first opened; none before.
  SettingsWindow *settingsWindow() const;

  QString rootIdentity() const;
  // Whether the main window opens filling the screen; true when nothing is stored.
  static bool openMaximized();

  // Sizes and shows the main window, then applies the theme to every window.
  void showMainWindow();
  void showSettings();

private:
  void rebuildIfNeeded();

  std::unique_ptr<WidgetPlatformUi> mOwnUi;
  std::unique_ptr<AppState> mState;
  ThemeManager &mTheme;
  LanguageManager &mLang;
  std::unique_ptr<QMainWindow> mMainWindow;
  QPointer<SettingsWindow> mSettingsWindow;
  QString mRootIdentity;
};
