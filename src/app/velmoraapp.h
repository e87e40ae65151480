#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppMenuBar;
class AppState;
class ContentView;
class LanguageManager;
class PlatformUi;
class QIcon;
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
  // The process entry: makes the Qt application and the main window and runs until the user
  // quits.
  static int main(int argc, char **argv);
  // The picture that main() makes the icon of every window, the About panel and the About pane.
  static QIcon applicationIcon();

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
  AppMenuBar *menuBar() const { return mMenuBar; }

  // Shows the main window (its content sizes it), applies the theme to every window and,
  // when the user allows it, checks for updates without being asked.
  void showMainWindow();
  void showSettings();

private:
  void rebuildIfNeeded();

  std::unique_ptr<WidgetPlatformUi> mOwnUi;
  std::unique_ptr<AppState> mState;
  ThemeManager &mTheme;
  LanguageManager &mLang;
  std::unique_ptr<QMainWindow> mMainWindow;
  AppMenuBar *mMenuBar;
  QPointer<SettingsWindow> mSettingsWindow;
  QString mRootIdentity;
};
