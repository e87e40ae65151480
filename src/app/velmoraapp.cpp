#include "velmoraapp.h"

#include "app/appmenu.h"
#include "app/appmenubar.h"
#include "app/appstyle.h"
#include "app/contentview.h"
#include "app/settingswindow.h"
#include "app/updater.h"
#include "app/widgetplatformui.h"
#include "app/windowprefs.h"
#include "l10n/languagemanager.h"
#include "state/appstate.h"
#include "theme/iconloader.h"
#include "theme/iconnames.h"
#include "theme/thememanager.h"

#include <QApplication>
#include <QDialog>
#include <QFontDialog> // the platform UI's header uses it whole
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>

namespace {

// The smallest content area; the window adds its menu bar above it.
constexpr QSize minimumContentSize(1040, 640);

} // namespace

int VelmoraApp::main(int argc, char **argv) {
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QApplication::setStyle(new AppStyle);
  QApplication::setWindowIcon(applicationIcon());
  VelmoraApp app;
  app.showMainWindow();
  return application.exec();
}

QIcon VelmoraApp::applicationIcon() {
  return QIcon(QPixmap::fromImage(IconLoader::image(IconNames::appIcon)));
}

VelmoraApp::VelmoraApp(PlatformUi *ui)
    : mOwnUi(ui ? nullptr : std::make_unique<WidgetPlatformUi>()),
      mState(std::make_unique<AppState>(ui ? *ui : *mOwnUi)), mTheme(ThemeManager::shared()),
      mLang(LanguageManager::shared()), mMainWindow(std::make_unique<QMainWindow>()) {
  if (mOwnUi)
    mOwnUi->setWindow(mMainWindow.get());

  WindowPrefs::setMainWindow(mMainWindow.get());
  mMenuBar = new AppMenuBar(*mMainWindow->menuBar(), *mState, mLang);
  AppMenu::setSettingsOpener([this] { showSettings(); });

  rebuildIfNeeded();
  // After the new palette is in place, so the rebuilt content starts with its colours.
  connect(&mTheme, &ThemeManager::changed, this, &VelmoraApp::rebuildIfNeeded);
  connect(&mLang, &LanguageManager::codeChanged, this, &VelmoraApp::rebuildIfNeeded);
}

VelmoraApp::~VelmoraApp() {
  AppMenu::setSettingsOpener({});
  delete mSettingsWindow;
  // The windows go before the state they show.
  mMainWindow.reset();
}

ContentView *VelmoraApp::contentView() const {
  return qobject_cast<ContentView *>(mMainWindow->centralWidget());
}

SettingsWindow *VelmoraApp::settingsWindow() const {
  return mSettingsWindow;
}

QString VelmoraApp::rootIdentity() const {
  return QStringLiteral("root-") + mLang.code() + QLatin1Char('-') + mTheme.theme().rawValue();
}

void VelmoraApp::rebuildIfNeeded() {
  const QString identity = rootIdentity();
  if (contentView() && identity == mRootIdentity)
    return;
  mRootIdentity = identity;
  auto *content = new ContentView(*mState, mTheme, mLang);
  content->setMinimumSize(minimumContentSize);
  connect(content, &QWidget::windowTitleChanged, mMainWindow.get(), &QWidget::setWindowTitle);
  mMainWindow->setWindowTitle(content->windowTitle());
  // The old content and any sheet it had open leave the screen at once; the widgets are
  // deleted later, since the change may come from inside one of them. Until then the window
  // keeps owning them, so they never outlive it and the state they show.
  if (QWidget *old = mMainWindow->takeCentralWidget()) {
    for (auto *sheet : old->findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
      sheet->hide();
    old->hide();
    old->setParent(mMainWindow.get());
    old->deleteLater();
  }
  mMainWindow->setCentralWidget(content);
}

void VelmoraApp::showMainWindow() {
  mMainWindow->show();
  mTheme.applyEverywhere();
  if (Updater::autoCheck())
    Updater::check(false);
}

void VelmoraApp::showSettings() {
  if (!mSettingsWindow)
    mSettingsWindow = new SettingsWindow(mTheme, mLang);
  // Where the user looks: over the main window; an open one stays where it is.
  if (!mSettingsWindow->isVisible())
    mSettingsWindow->centreOver(*mMainWindow);
  mSettingsWindow->show();
  mSettingsWindow->raise();
  mSettingsWindow->activateWindow();
}
