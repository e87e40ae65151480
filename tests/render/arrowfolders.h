#pragma once

#include "render/builtinarrowlibrary.h"
#include "render/overlayimagecache.h"
#include "support/testenv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

// The folders that built-in arrow pictures are written to, as a fresh account has them, for
// the lifetime of one test: TMPDIR points into the test home, and on the way out everything
// the test left there (generated pictures, fallback pictures, files or permissions that block
// a folder) is removed and dropped from the picture cache, and TMPDIR is put back.
class ArrowFolders {
public:
  ArrowFolders() : mOldTemp(qgetenv("TMPDIR")), mHadTemp(qEnvironmentVariableIsSet("TMPDIR")) {
    QDir().mkpath(temporaryFolder());
    qputenv("TMPDIR", QFile::encodeName(temporaryFolder()));
    clear();
  }
  ~ArrowFolders() {
    clear();
    if (mHadTemp)
      qputenv("TMPDIR", mOldTemp);
    else
      qunsetenv("TMPDIR");
  }
  ArrowFolders(const ArrowFolders &) = delete;
  ArrowFolders &operator=(const ArrowFolders &) = delete;

  static QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  }
  static QString generatedFolder() { return dataFolder() + "/Velmora/BuiltInArrows"; }
  static QString temporaryFolder() { return TestEnv::homeDir() + "/tmp"; }
  static QString fallbackFolder() {
    return temporaryFolder() + QStringLiteral("/velmora-%1").arg(getuid());
  }

private:
  static void removeAnything(const QString &path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
      QDir(path).removeRecursively();
    } else {
      QFile::remove(path);
    }
  }

  static void clear() {
    for (const auto &arrow : BuiltInArrowLibrary::all()) {
      OverlayImageCache::remove(arrow.id);
      OverlayImageCache::remove(generatedFolder() + "/" + arrow.id + ".png");
      OverlayImageCache::remove(fallbackFolder() + "/velmora-" + arrow.id + ".png");
    }
    removeAnything(dataFolder() + "/Velmora");
    removeAnything(fallbackFolder());
  }

  QByteArray mOldTemp;
  bool mHadTemp;
};
