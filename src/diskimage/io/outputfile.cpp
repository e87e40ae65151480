#include "diskimage/io/outputfile.h"

#include "diskimage/io/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace diskimage {

namespace {

constexpr char kNameLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kSuffixLength = 6;

// Hidden names of `target` are ".NAME." and six letters or digits.
std::string hiddenPrefix(const std::filesystem::path &target) {
  return "." + target.filename().string() + ".";
}

bool isHiddenName(const std::string &name, const std::string &prefix) {
  if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::strchr(kNameLetters, name[i]) || name[i] == '\0')
      return false;
  return true;
}

// A hidden name beside `target` that does not exist yet (for the moment before the rename).
std::string hiddenName(const std::filesystem::path &target) {
  // From the kernel: OpenSSL's generator would first read its configuration.
  uint8_t random[kSuffixLength];
  if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
    throw Error("no random bytes for a file name");
  std::string name = hiddenPrefix(target);
  for (uint8_t b : random)
    name += kNameLetters[b % (sizeof kNameLetters - 1)];
  return (target.parent_path() / name).string();
}

std::string folderOf(const std::filesystem::path &target) {
  const std::filesystem::path parent = target.parent_path();
  return parent.empty() ? "." : parent.string();
}

bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `path` when it is a file of this user that no process holds locked.
void removeIfUnheld(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return;
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
      sameFile(held, named))
    ::unlink(path.c_str());
  ::close(fd);
}

} // namespace

void OutputFile::removeStalePartials(const std::string &path) {
  const std::filesystem::path target(path);
  const std::string folder = folderOf(target);
  const std::string prefix = hiddenPrefix(target);
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir)
    return; // creating the output names what is wrong with the folder
  std::vector<std::string> found;
  while (const dirent *d = ::readdir(dir.get()))
    if (isHiddenName(d->d_name, prefix))
      found.push_back(folder + "/" + d->d_name);
  for (const std::string &partial : found)
    removeIfUnheld(partial);
}

OutputFile::OutputFile(std::string path) : mPath(std::move(path)) {
  removeStalePartials(mPath);
  mDevice = FileDevice::createUnnamed(folderOf(mPath), mPath);
  if (mDevice) {
    mDevice->lock();
    return;
  }
  // A file system without unnamed files: a hidden name, removed unless committed.
  for (int attempt = 0; !mDevice; ++attempt) {
    std::string name = hiddenName(mPath);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && (errno != EEXIST || attempt == 10))
      throwErrno("cannot create " + mPath);
    if (fd < 0)
      continue;
    ::close(fd);
    auto device = FileDevice::openReadWrite(name);
    device->lock();
    // Between its creation and the lock, another writer may have taken it for a dead one's.
    if (device->isAt(name)) {
      mTempPath = std::move(name);
      mDevice = std::move(device);
    }
  }
}

OutputFile::~OutputFile() {
  mDevice.reset();
  if (!mTempPath.empty())
    std::remove(mTempPath.c_str());
}

void OutputFile::commit() {
  // A new target appears at once, linked in whole; an existing one is replaced by a rename.
  if (mTempPath.empty() && mDevice->linkAs(mPath)) {
    mDevice.reset();
    return;
  }
  // linkat cannot replace a file, so the name appears beside the target just before the
  // rename; the content is complete by then, and the lock marks it as this writer's.
  for (int attempt = 0; mTempPath.empty(); ++attempt) {
    const std::string name = hiddenName(mPath);
    if (mDevice->linkAs(name))
      mTempPath = name;
    else if (attempt == 10)
      throw Error("cannot create " + mPath + ": no free temporary name");
  }
  if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0)
    throwErrno("cannot create " + mPath);
  mTempPath.clear();
  mDevice.reset();
}

} // namespace diskimage
