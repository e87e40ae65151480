#include "buildfolder.h"

#include "builderror.h"
#include "diskimage/io/backgroundprocess.h"
#include "fspath.h"
#include "model/uuidtext.h"
#include "shell.h"
#include "tooloutput.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const QString kBuildPrefix = QStringLiteral("velmora-build-");
const QString kRemovingPrefix = QStringLiteral("velmora-removing-");
const QString kHdiutil = QStringLiteral("/usr/bin/hdiutil");
constexpr char kMarker[] = ".builder";

// The same folder under the name it has while it is deleted.
QString removingName(const QString &path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  QString name = path.mid(slash + 1);
  if (name.startsWith(kBuildPrefix))
    name = kRemovingPrefix + name.mid(kBuildPrefix.size());
  return path.left(slash + 1) + name;
}

// Gives every folder from `dir` down all rights for its owner, so that its entries can go.
void makeRemovable(const fs::path &dir) {
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  std::vector<fs::path> folders;
  for (const auto &entry : fs::directory_iterator(dir, ignored))
    if (entry.symlink_status(ignored).type() == fs::file_type::directory)
      folders.push_back(entry.path());
  for (const fs::path &folder : folders)
    makeRemovable(folder);
}

// Removes the entries of `folder` but `keep`, and the folder itself when `keep` is empty; the
// first failure.
std::optional<QString> removeHere(const fs::path &folder, const char *keep) {
  makeRemovable(folder);
  std::error_code error;
  std::vector<fs::path> entries;
  for (const auto &entry : fs::directory_iterator(folder, error))
    if (entry.path().filename() != keep)
      entries.push_back(entry.path());
  for (const fs::path &entry : entries) {
    std::error_code failed;
    fs::remove_all(entry, failed);
    if (failed && !error)
      error = failed;
  }
  if (!error && !*keep)
    fs::remove(folder, error);
  if (error)
    return describe(error);
  return std::nullopt;
}

// Starts deleting `folder` in a background process that outlives this one and takes over the
// lock `lock` (when there is one) for as long as it works; false when it cannot start.
bool removeInBackground(const QString &folder, int lock) {
  // The shell returns at once; its child, reparented when it ends, does the work.
  const pid_t pid = diskimage::startInBackground(
      {"/bin/sh", "-c", "(/bin/chmod -R u+rwx -- \"$1\" 2>/dev/null; exec /bin/rm -rf -- \"$1\") &",
       "sh", QFile::encodeName(folder).toStdString()},
      lock);
  if (pid < 0)
    return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A locked build folder of this user that the lock showed nobody holds.
struct Leftover {
  QString path;
  int lock;
};

std::optional<Leftover> leftover(const QString &path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::getuid())
    return std::nullopt;
  const int lock = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock < 0)
    return std::nullopt;
  struct stat marker {};
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0 ||
      ::fstatat(lock, kMarker, &marker, AT_SYMLINK_NOFOLLOW) != 0) {
    ::close(lock);
    return std::nullopt;
  }
  return Leftover{path, lock};
}

// Detaches what was attached from `folder`; false when an image would not go.
bool detachImagesOf(const QString &folder, const QList<AttachedImage> &attached) {
  bool detached = true;
  for (const AttachedImage &image : attached) {
    if (!image.imagePath.startsWith(folder + u'/'))
      continue;
    // Nobody needs the image any more; without it, the detach has nothing to write back.
    ::unlink(QFile::encodeName(image.imagePath).constData());
    detached =
        Shell::run(kHdiutil, {QStringLiteral("detach"), image.device, QStringLiteral("-force")})
            .ok() &&
        detached;
  }
  return detached;
}

} // namespace

BuildFolder::BuildFolder(const QString &temp, Log log)
    : mPath(temp + u'/' + kBuildPrefix + uuidText(QUuid::createUuid())), mLog(std::move(log)) {
  const QByteArray path = QFile::encodeName(mPath);
  if (::mkdir(path.constData(), 0777) != 0)
    throw BuildError(
        QStringLiteral("Could not create the folder “%1”: %2").arg(mPath, describeErrno(errno)));
  // Locked before it is marked, so a marked folder that nobody holds is a leftover. Where the
  // file system has no locks, the folder stays unmarked and only its own build removes it.
  mLock = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int locked = -1;
  while (mLock >= 0 && (locked = ::flock(mLock, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0)
    return;
  const int marker = ::openat(mLock, kMarker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (marker < 0) {
    const int error = errno;
    ::close(mLock);
    ::rmdir(path.constData());
    throw BuildError(
        QStringLiteral("Could not create the folder “%1”: %2").arg(mPath, describeErrno(error)));
  }
  ::close(marker);
}

BuildFolder::~BuildFolder() {
  const QString aside = removingName(mPath);
  if (::rename(QFile::encodeName(mPath).constData(), QFile::encodeName(aside).constData()) == 0) {
    if (!removeInBackground(aside, mLock)) {
      if (const std::optional<QString> failed = removeHere(fsPath(aside), ""))
        mLog(QStringLiteral("⚠️ Could not remove the build folder “%1”: %2")
                 .arg(aside, *failed));
    }
  } else {
    // What is inside goes now; the marked folder is left for the next build to clear.
    const QString failed = describeErrno(errno);
    removeHere(fsPath(mPath), kMarker);
    mLog(
        QStringLiteral("⚠️ Could not remove the build folder “%1”: %2").arg(mPath, failed));
  }
  if (mLock >= 0)
    ::close(mLock);
}

void BuildFolder::clearLeftovers(const QString &temp) {
  std::vector<Leftover> leftovers;
  bool building = false;
  const QDir folder(temp);
  for (const QString &name : folder.entryList({kBuildPrefix + u'*', kRemovingPrefix + u'*'},
                                              QDir::Dirs | QDir::Hidden | QDir::System)) {
    if (std::optional<Leftover> found = leftover(folder.filePath(name))) {
      building = building || name.startsWith(kBuildPrefix);
      leftovers.push_back(*found);
    }
  }
  // Attached images name their files; a folder being removed has had its images detached.
  const ShellResult info =
      building ? Shell::run(kHdiutil, {QStringLiteral("info")}) : ShellResult{};
  const QList<AttachedImage> attached =
      info.ok() ? ToolOutput::parseInfo(info.stdout) : QList<AttachedImage>();
  for (const Leftover &found : leftovers) {
    const QString aside = removingName(found.path);
    const bool clear = found.path == aside || (info.ok() && detachImagesOf(found.path, attached) &&
                                               ::rename(QFile::encodeName(found.path).constData(),
                                                        QFile::encodeName(aside).constData()) == 0);
    if (clear && !removeInBackground(aside, found.lock))
      removeHere(fsPath(aside), "");
    ::close(found.lock);
  }
}
