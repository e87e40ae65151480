#include "stagefiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
  explicit Descriptor(int fd) : mFd(fd) {}
  ~Descriptor() {
    if (mFd >= 0)
      ::close(mFd);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return mFd; }
  // Closes now, so that a late write error (a full disk on close) is seen.
  bool close() {
    const int fd = mFd;
    mFd = -1;
    return ::close(fd) == 0;
  }

private:
  int mFd;
};

QString reason(const std::string &path) {
  return QFile::decodeName(QByteArray::fromStdString(path)) + QStringLiteral(": ") +
         QString::fromLocal8Bit(std::strerror(errno));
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

std::optional<QString> copyFile(const std::string &from, const std::string &to, mode_t mode) {
  const Descriptor in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0)
    return reason(from);
  Descriptor out(::open(to.c_str(), kNewFile, mode & 07777));
  if (out.get() < 0)
    return reason(to);
  // One buffer for every file, allocated once: staging may copy many thousands of small files.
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
  if (::fchmod(out.get(), mode & 07777) != 0 || !out.close())
    return reason(to);
  return std::nullopt;
}

std::optional<QString> copyEntry(const std::string &from, const std::string &to) {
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
  if (S_ISREG(info.st_mode))
    return copyFile(from, to, info.st_mode);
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
    if (std::optional<QString> failed = copyEntry(from + '/' + name, to + '/' + name))
      return failed;
  if (::chmod(to.c_str(), info.st_mode & 07777) != 0)
    return reason(to);
  return std::nullopt;
}

} // namespace

std::optional<QString> StageFiles::writeNewFile(const QString &path, const QByteArray &bytes) {
  const std::string name = QFile::encodeName(path).toStdString();
  Descriptor out(::open(name.c_str(), kNewFile, 0644));
  if (out.get() < 0 || !writeAll(out.get(), bytes.constData(), size_t(bytes.size())) ||
      !out.close())
    return reason(name);
  return std::nullopt;
}

std::optional<QString> StageFiles::copyNew(const QString &source, const QString &destination) {
  return copyEntry(QFile::encodeName(source).toStdString(),
                   QFile::encodeName(destination).toStdString());
}
