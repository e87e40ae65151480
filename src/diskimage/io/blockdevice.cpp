#include "diskimage/io/blockdevice.h"

#include "diskimage/io/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diskimage {

namespace {

void checkRange(uint64_t offset, size_t length, uint64_t size, const std::string &what) {
  if (offset > size || length > size - offset)
    throw Error(what + " is truncated (read past its end)");
}

} // namespace

FileDevice::FileDevice(int fd, std::string path, bool writable)
    : mFd(fd), mPath(std::move(path)), mWritable(writable) {}

FileDevice::~FileDevice() {
  ::close(mFd);
}

std::unique_ptr<FileDevice> FileDevice::openRead(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throwErrno(path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(path + ": not a file");
  }
  return std::unique_ptr<FileDevice>(new FileDevice(fd, path, false));
}

std::unique_ptr<FileDevice> FileDevice::create(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throwErrno(path);
  return std::unique_ptr<FileDevice>(new FileDevice(fd, path, true));
}

std::unique_ptr<FileDevice> FileDevice::createUnnamed(const std::string &folder,
                                                      const std::string &path) {
  const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
      return nullptr;
    throwErrno("cannot create " + path);
  }
  ::fchmod(fd, 0644);
  return std::unique_ptr<FileDevice>(new FileDevice(fd, path, true));
}

bool FileDevice::linkAs(const std::string &path) {
  const std::string self = "/proc/self/fd/" + std::to_string(mFd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno == EEXIST)
    return false;
  throwErrno("cannot create " + path);
}

uint64_t FileDevice::size() const {
  struct stat st {};
  if (::fstat(mFd, &st) != 0)
    throwErrno(mPath);
  return uint64_t(st.st_size);
}

void FileDevice::readAt(uint64_t offset, void *data, size_t length) const {
  auto *out = static_cast<uint8_t *>(data);
  while (length > 0) {
    const ssize_t n = ::pread(mFd, out, length, off_t(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throwErrno(mPath);
    if (n == 0)
      throw Error(mPath + " is truncated (read past its end)");
    out += n;
    offset += uint64_t(n);
    length -= size_t(n);
  }
}

void FileDevice::writeAt(uint64_t offset, const void *data, size_t length) {
  if (!mWritable)
    throw Error(mPath + " is read-only");
  auto *in = static_cast<const uint8_t *>(data);
  while (length > 0) {
    const ssize_t n = ::pwrite(mFd, in, length, off_t(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throwErrno(mPath);
    in += n;
    offset += uint64_t(n);
    length -= size_t(n);
  }
}

void FileDevice::resize(uint64_t size) {
  if (::ftruncate(mFd, off_t(size)) != 0)
    throwErrno(mPath);
}

void MemoryDevice::readAt(uint64_t offset, void *data, size_t length) const {
  checkRange(offset, length, mBytes.size(), "memory device");
  std::memcpy(data, mBytes.data() + offset, length);
}

void MemoryDevice::writeAt(uint64_t offset, const void *data, size_t length) {
  checkRange(offset, length, mBytes.size(), "memory device");
  std::memcpy(mBytes.data() + offset, data, length);
}

} // namespace diskimage
