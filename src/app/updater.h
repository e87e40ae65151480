#pragma once

#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

// A modal alert of the update check.
struct UpdateAlert {
  QString message;
  QString informativeText;
  // In order, the first the default; none gives the platform's single default button.
  QStringList buttons;
};

// The version of this build and the update check: the feed is read over HTTPS, its version
// compared with ours, and a newer one offered for download in an alert.
namespace Updater {

inline const QString autoCheckKey = QStringLiteral("autoCheckUpdates");

QString currentVersion();
QUrl appcastURL();
QUrl downloadURL();

// The "autoCheckUpdates" preference, true when nothing is stored.
bool autoCheck();
void setAutoCheck(bool on);

// Returns at once; the alerts come later on the main thread. A check the user did not ask for
// only ever shows the newer-version alert.
void check(bool userInitiated = true);

// What the check reaches beyond itself. The application keeps the defaults (one access
// manager for the process, QMessageBox alerts); tests put fakes in.
struct Services {
  std::function<QNetworkAccessManager &()> network;
  // Runs the alert modally and returns the index of the button chosen.
  std::function<int(const UpdateAlert &)> alert;
  // The whole check, not only a pause in the transfer, ends after this time.
  std::chrono::milliseconds timeLimit = std::chrono::seconds(8);
};
Services &services();

// Runs the alert as an application-modal message box whose texts are plain, never markup, and
// returns the index of the button chosen: the application's alert of the services.
int showAlert(const UpdateAlert &alert);

} // namespace Updater
