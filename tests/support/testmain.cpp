#include "testenv.h"

#include "app/updater.h"
#include "support/fakenetwork.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {
QString gHome;
}

QString TestEnv::homeDir() {
  return gHome;
}

QString TestEnv::dataPath(const QString &relative) {
  return QStringLiteral(VELMORA_TEST_DATA_DIR "/") + relative;
}

// Beside the test program, as the application finds them, so a copy of the programs' folder
// runs with its own tools.
QString TestEnv::toolsDir() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/macos-tools");
}

int main(int argc, char **argv) {
  // Isolate every run: HOME and the XDG folders point into one temporary folder.
  QTemporaryDir root(QDir::tempPath() + "/velmora-test-XXXXXX");
  if (!root.isValid())
    return 2;
  gHome = root.path() + "/home";
  const char *vars[][2] = {{"HOME", "/home"},
                           {"XDG_CONFIG_HOME", "/home/.config"},
                           {"XDG_DATA_HOME", "/home/.local/share"},
                           {"XDG_CACHE_HOME", "/home/.cache"},
                           {"XDG_STATE_HOME", "/home/.local/state"},
                           {"XDG_RUNTIME_DIR", "/runtime"}};
  for (const auto &var : vars) {
    const QString path = root.path() + var[1];
    QDir().mkpath(path);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(var[0], path.toLocal8Bit());
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Velmora");
  QCoreApplication::setApplicationName("Velmora");
  // The update check goes to a network without answers unless a test gives it some.
  auto *network = new FakeNetwork(&app);
  Updater::services().network = [network]() -> QNetworkAccessManager & { return *network; };
  Updater::services().alert = [](const UpdateAlert &) { return 1; };
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
