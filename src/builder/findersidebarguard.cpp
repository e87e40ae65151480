#include "findersidebarguard.h"

#include "fspath.h"
#include "model/uuidtext.h"
#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString newUuid() {
  return uuidText(QUuid::createUuid());
}

void write(const FinderSidebarGuard::LogFunction &log, const QString &text) {
  if (log)
    log(text);
}

std::optional<QString> backupFavorites(const FinderSidebarGuard::LogFunction &log) {
  const QString favorites = FinderSidebarGuard::favoritesPath();
  if (!QFileInfo::exists(favorites))
    return std::nullopt;
  const QString backup =
      TempFolder::path() + QStringLiteral("/velmora-finder-favorites-") + newUuid() + ".sfl2";
  QFile source(favorites);
  if (!source.copy(backup)) {
    write(log, QStringLiteral("⚠️ Could not back up Finder sidebar favorites: ") +
                   source.errorString());
    return std::nullopt;
  }
  write(log, QStringLiteral("Preserving Finder sidebar favorites…"));
  return backup;
}

void restoreFavorites(const std::optional<QString> &backup,
                      const FinderSidebarGuard::LogFunction &log) {
  if (!backup || !QFileInfo::exists(*backup))
    return;
  const QString favorites = FinderSidebarGuard::favoritesPath();
  // A copy beside the favourites file takes its place in one rename.
  const QString copy = favorites + QStringLiteral(".velmora-") + newUuid();
  QFile source(*backup);
  QString failure;
  if (!source.copy(copy)) {
    failure = source.errorString();
  } else {
    std::error_code error;
    std::filesystem::rename(fsPath(copy), fsPath(favorites), error);
    if (error) {
      failure = describe(error);
      QFile::remove(copy);
    }
  }
  if (!failure.isEmpty()) {
    write(log, QStringLiteral("⚠️ Could not restore Finder sidebar favorites: ") + failure);
    return;
  }
  QFile::remove(*backup);
  write(log, QStringLiteral("Restored Finder sidebar favorites."));
}

} // namespace

QString FinderSidebarGuard::favoritesPath() {
  return QDir::homePath() + QStringLiteral("/Library/Application Support/"
                                           "com.apple.sharedfilelist/"
                                           "com.apple.LSSharedFileList.FavoriteItems.sfl2");
}

void FinderSidebarGuard::preserveDuring(const LogFunction &log, const std::function<void()> &body) {
  const std::optional<QString> backup = backupFavorites(log);
  try {
    body();
  } catch (...) {
    restoreFavorites(backup, log);
    throw;
  }
  restoreFavorites(backup, log);
}
