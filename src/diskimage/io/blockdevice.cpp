#include "diskimage/io/blockdevice.h"

#include "diskimage/io/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diskimage {

namespace {

constexpr size_t kCopyBufferBytes = 1u << 20;

void checkRange(uint64_t offset, size_t length, uint64_t size, const std::string &what) {
  if (offset > size || length > size - offset)
    throw Error(what + " is truncated (read past its end)");
}

// One copy buffer per thread, allocated once and never cleared.
uint8_t *copyBuffer() {
  thread_local const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyBufferBytes]);
  return buffer.get();
}

// pread that stops early only at the end of the file; errors name `what`.
size_t readFully(int fd, uint64_t offset, uint8_t *data, size_t length, const std::string &what) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, data + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throwErrno(what);
    if (n == 0)
      break;
    done += size_t(n);
  }
  return done;
}

void writeFully(int fd, uint64_t offset, const uint8_t *data, size_t length,
                const std::string &what) {
  for (size_t done = 0; done < length;) {
    const ssize_t n = ::pwrite(fd, data + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throwErrno(what);
    done += size_t(n);
  }
}

// copy_file_range until `length` bytes or the end of the input; false when the kernel cannot
// copy between these files (nothing was copied then).
bool kernelCopy(int in, uint64_t inOffset, int out, uint64_t outOffset, uint64_t length,
                uint64_t &copied) {
  copied = 0;
  while (copied < length) {
    loff_t from = loff_t(inOffset + copied), to = loff_t(outOffset + copied);
    const ssize_t n = ::copy_file_range(in, &from, out, &to, size_t(length - copied), 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && copied == 0 &&
        (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
         errno == EBADF))
      return false;
    if (n < 0)
      throwErrno("cannot copy a file");
    if (n == 0)
      break;
    copied += uint64_t(n);
  }
  return true;
}

} // namespace

void BlockDevice::copyToFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) const {
  uint8_t *buffer = copyBuffer();
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(kCopyBufferBytes, length - done));
    readAt(offset + done, buffer, n);
    writeFully(fd, fileOffset + done, buffer, n, "cannot write a file");
    done += n;
  }
}

uint64_t BlockDevice::copyFromFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) {
  uint8_t *buffer = copyBuffer();
  uint64_t done = 0;
  while (done < length) {
    const size_t want = size_t(std::min<uint64_t>(kCopyBufferBytes, length - done));
    const size_t n = readFully(fd, fileOffset + done, buffer, want, "cannot read a file");
    writeAt(offset + done, buffer, n);
    done += n;
    if (n < want)
      break;
  }
  return done;
}

FileDevice::FileDevice(int fd, std::string path, bool writable)
    : mFd(fd), mPath(std::move(path)), mWritable(writable) {}

FileDevice::~FileDevice() {
  ::close(mFd);
}

std::unique_ptr<FileDevice> FileDevice::openExisting(const std::string &path, bool writable) {
  const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0)
    throwErrno(path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(path + ": not a file");
  }
  return std::unique_ptr<FileDevice>(new FileDevice(fd, path, writable));
}

std::unique_ptr<FileDevice> FileDevice::openRead(const std::string &path) {
  return openExisting(path, false);
}

std::unique_ptr<FileDevice> FileDevice::openReadWrite(const std::string &path) {
  return openExisting(path, true);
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
  if (readFully(mFd, offset, static_cast<uint8_t *>(data), length, mPath) != length)
    throw Error(mPath + " is truncated (read past its end)");
}

void FileDevice::writeAt(uint64_t offset, const void *data, size_t length) {
  if (!mWritable)
    throw Error(mPath + " is read-only");
  writeFully(mFd, offset, static_cast<const uint8_t *>(data), length, mPath);
}

void FileDevice::copyToFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) const {
  if (offset > size() || length > size() - offset)
    throw Error(mPath + " is truncated (read past its end)");
  uint64_t copied = 0;
  if (!kernelCopy(mFd, offset, fd, fileOffset, length, copied))
    return BlockDevice::copyToFile(offset, fd, fileOffset, length);
  if (copied != length)
    throw Error(mPath + " is truncated (read past its end)");
}

uint64_t FileDevice::copyFromFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) {
  if (!mWritable)
    throw Error(mPath + " is read-only");
  uint64_t copied = 0;
  if (!kernelCopy(fd, fileOffset, mFd, offset, length, copied))
    return BlockDevice::copyFromFile(offset, fd, fileOffset, length);
  return copied;
}

std::pair<uint64_t, uint64_t> FileDevice::dataRunFrom(uint64_t offset) const {
  const uint64_t end = size();
  if (offset >= end)
    return {end, end};
  const off_t data = ::lseek(mFd, off_t(offset), SEEK_DATA);
  if (data < 0 && errno == ENXIO)
    return {end, end};
  if (data < 0) // no hole lookup here: all of it counts as data
    return {offset, end};
  const off_t hole = ::lseek(mFd, data, SEEK_HOLE);
  return {uint64_t(data), hole < 0 ? end : std::min(uint64_t(hole), end)};
}

bool FileDevice::knownZero(uint64_t offset, uint64_t length) const {
  const off_t data = ::lseek(mFd, off_t(offset), SEEK_DATA);
  if (data < 0) // past the end, or no hole lookup here
    return errno == ENXIO && offset + length <= size();
  return uint64_t(data) >= offset + length;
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
