#include "stagefiles.h"

#include "diskimage/io/descriptor.h"
#include "diskimage/io/folderspread.h"
#include "diskimage/io/parallel.h"
#include "fspath.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using diskimage::Descriptor;

QString reason(const std::string &path) {
  return QFile::decodeName(QByteArray::fromStdString(path)) + QStringLiteral(": ") +
         describeErrno(errno);
}

constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

bool writeAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data += written;
    size -= size_t(written);
  }
  return true;
}

// Copies the rest of `in` to `out` in the kernel where the file systems allow it: a clone
// shares the blocks (FICLONE), copy_file_range copies without passing the bytes through this
// process. False when it did not: `failed` (with errno) for an error, else the kernel cannot
// copy these files and nothing was copied yet.
bool copyInKernel(int in, int out, bool &failed) {
  failed = false;
  if (::ioctl(out, FICLONE, in) == 0)
    return true;
  for (bool copied = false;;) {
    const ssize_t count = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
    if (count > 0) {
      copied = true;
      continue;
    }
    if (count == 0)
      return true;
    if (errno == EINTR)
      continue;
    failed = copied || (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP &&
                        errno != EINVAL && errno != EBADF);
    return false;
  }
}

std::optional<QString> copyFile(const std::string &from, const std::string &to, mode_t mode) {
  const Descriptor in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0)
    return reason(from);
  Descriptor out(::open(to.c_str(), kNewFile, mode & 07777));
  if (out.get() < 0)
    return reason(to);
  bool failed = false;
  if (!copyInKernel(in.get(), out.get(), failed)) {
    if (failed)
      return reason(to);
    // One buffer per thread, allocated once: staging may copy many thousands of small files.
    constexpr size_t kBufferBytes = 1 << 20;
    thread_local const std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
    for (;;) {
      const ssize_t count = ::read(in.get(), buffer.get(), kBufferBytes);
      if (count < 0 && errno == EINTR)
        continue;
      if (count < 0)
        return reason(from);
      if (count == 0)
        break;
      if (!writeAll(out.get(), buffer.get(), size_t(count)))
        return reason(to);
    }
  }
  if (::fchmod(out.get(), mode & 07777) != 0 || !out.close())
    return reason(to);
  return std::nullopt;
}

struct FileCopy {
  std::string from;
  std::string to;
  mode_t mode;
};

// What a copy makes: folders and links are made by the walk, files are listed for copying, and
// each folder gets its mode once its entries exist (deepest first, the order of the list).
struct CopyPlan {
  std::vector<FileCopy> files;
  std::vector<std::pair<std::string, mode_t>> folders;
};

std::optional<QString> walk(const std::string &from, const std::string &to, CopyPlan &plan) {
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0)
    return reason(from);
  if (S_ISLNK(info.st_mode)) {
    std::vector<char> target(size_t(info.st_size) + 1);
    const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
    if (length < 0)
      return reason(from);
    if (size_t(length) >= target.size()) {
      errno = ENAMETOOLONG;
      return reason(from);
    }
    if (::symlink(std::string(target.data(), size_t(length)).c_str(), to.c_str()) != 0)
      return reason(to);
    return std::nullopt;
  }
  if (S_ISREG(info.st_mode)) {
    plan.files.push_back({from, to, info.st_mode});
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTSUP;
    return reason(from);
  }
  if (::mkdir(to.c_str(), 0700) != 0)
    return reason(to);
  DIR *dir = ::opendir(from.c_str());
  if (!dir)
    return reason(from);
  std::vector<std::string> names;
  while (const dirent *entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string &name : names)
    if (std::optional<QString> failed = walk(from + '/' + name, to + '/' + name, plan))
      return failed;
  plan.folders.emplace_back(to, info.st_mode);
  return std::nullopt;
}

// Copies the files on all cores; the failure of the first file in the list that failed.
std::optional<QString> copyFiles(const std::vector<FileCopy> &files) {
  std::vector<std::optional<QString>> failures(files.size());
  std::atomic<bool> failed = false;
  diskimage::forEachInParallel(files.size(), 0, [&](size_t i) {
    if (!failed && (failures[i] = copyFile(files[i].from, files[i].to, files[i].mode)))
      failed = true;
  });
  for (std::optional<QString> &failure : failures)
    if (failure)
      return failure;
  return std::nullopt;
}

} // namespace

std::optional<QString> StageFiles::writeNewFile(const QString &path, const QByteArray &bytes) {
  const std::string name = QFile::encodeName(path).toStdString();
  Descriptor out(::open(name.c_str(), kNewFile, 0644));
  if (out.get() < 0)
    return reason(name);
  if (!writeAll(out.get(), bytes.constData(), size_t(bytes.size())) || !out.close()) {
    const QString failed = reason(name);
    ::unlink(name.c_str()); // no partial file stays
    return failed;
  }
  return std::nullopt;
}

std::optional<QString> StageFiles::copyNew(const QString &source, const QString &destination) {
  CopyPlan plan;
  if (std::optional<QString> failed = walk(QFile::encodeName(source).toStdString(),
                                           QFile::encodeName(destination).toStdString(), plan))
    return failed;
  diskimage::spreadOverFolders(plan.files,
                               [](const FileCopy &file) -> const std::string & { return file.to; });
  if (std::optional<QString> failed = copyFiles(plan.files))
    return failed;
  for (const auto &[folder, mode] : plan.folders)
    if (::chmod(folder.c_str(), mode & 07777) != 0)
      return reason(folder);
  return std::nullopt;
}
