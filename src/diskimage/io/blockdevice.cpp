#include "diskimage/io/blockdevice.h"

#include "diskimage/io/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

uint64_t fileSize(int fd, const std::string &what) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    throwErrno(what);
  return uint64_t(st.st_size);
}

// The first run of stored bytes of `fd` in [from, to), as [start, end); {to, to} when only
// holes follow. Where the file system cannot tell, all of it counts as stored.
std::pair<uint64_t, uint64_t> dataRun(int fd, uint64_t from, uint64_t to) {
  if (from >= to)
    return {to, to};
  const off_t data = ::lseek(fd, off_t(from), SEEK_DATA);
  if (data < 0 && errno == ENXIO)
    return {to, to};
  if (data < 0)
    return {from, to};
  if (uint64_t(data) >= to)
    return {to, to};
  const off_t hole = ::lseek(fd, data, SEEK_HOLE);
  return {uint64_t(data), hole < 0 ? to : std::min(uint64_t(hole), to)};
}

// Goes through the bytes [from, from + length) of `fd` that it has, run by run: holes go to
// `hole(at, n)`, stored runs to `data(at, n)`, which returns how many it copied (fewer when
// the file shrank meanwhile); `at` counts from `from`. Returns how many bytes were covered.
template <typename Hole, typename Data>
uint64_t forEachRun(int fd, uint64_t from, uint64_t length, Hole hole, Data data) {
  const uint64_t size = fileSize(fd, "cannot read a file");
  const uint64_t end = from >= size ? from : from + std::min(length, size - from);
  for (uint64_t at = from; at < end;) {
    const auto [start, stop] = dataRun(fd, at, end);
    if (start > at)
      hole(at - from, start - at);
    if (start < stop) {
      const uint64_t n = data(start - from, stop - start);
      if (n < stop - start)
        return start - from + n;
    }
    at = stop;
  }
  return end - from;
}

// Writes the bytes of `data` into `fd` at `fileOffset`, whose range reads as zeros, leaving out
// the blocks (aligned to the file) that hold only zeros.
void writeLeavingHoles(int fd, uint64_t fileOffset, const uint8_t *data, size_t length) {
  size_t run = 0; // start of the bytes still to write
  for (size_t at = 0; at < length;) {
    const size_t end =
        std::min(length, at + kSparseBlock - size_t((fileOffset + at) % kSparseBlock));
    if (allZero(data + at, end - at)) {
      writeFully(fd, fileOffset + run, data + run, at - run, "cannot write a file");
      run = end;
    }
    at = end;
  }
  writeFully(fd, fileOffset + run, data + run, length - run, "cannot write a file");
}

// Reads the file's bytes through the copy buffer onto `device`.
uint64_t bufferedFromFile(BlockDevice &device, uint64_t offset, int fd, uint64_t fileOffset,
                          uint64_t length) {
  uint8_t *buffer = copyBuffer();
  uint64_t done = 0;
  while (done < length) {
    const size_t want = size_t(std::min<uint64_t>(kCopyBufferBytes, length - done));
    const size_t n = readFully(fd, fileOffset + done, buffer, want, "cannot read a file");
    device.writeAt(offset + done, buffer, n);
    done += n;
    if (n < want)
      break;
  }
  return done;
}

} // namespace

bool allZero(const void *data, size_t length) {
  const auto *p = static_cast<const uint8_t *>(data);
  return length == 0 || (p[0] == 0 && std::memcmp(p, p + 1, length - 1) == 0);
}

void BlockDevice::writeZeros(uint64_t offset, uint64_t length) {
  static const uint8_t zeros[64 * 1024] = {};
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(sizeof zeros, length - done));
    writeAt(offset + done, zeros, n);
    done += n;
  }
}

void BlockDevice::writeSparse(uint64_t offset, const void *data, size_t length) {
  const auto *bytes = static_cast<const uint8_t *>(data);
  size_t run = 0; // start of the bytes not yet written
  bool zeros = false;
  for (size_t at = 0; at < length;) {
    const size_t end = std::min(length, at + kSparseBlock - size_t((offset + at) % kSparseBlock));
    const bool zero = end - at == kSparseBlock && allZero(bytes + at, kSparseBlock);
    if (zero != zeros && at > run) {
      if (zeros)
        writeZeros(offset + run, at - run);
      else
        writeAt(offset + run, bytes + run, at - run);
      run = at;
    }
    zeros = zero;
    at = end;
  }
  if (zeros)
    writeZeros(offset + run, length - run);
  else if (length > run)
    writeAt(offset + run, bytes + run, length - run);
}

void BlockDevice::copyToFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) const {
  uint8_t *buffer = copyBuffer();
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(kCopyBufferBytes, length - done));
    if (!knownZero(offset + done, n)) {
      readAt(offset + done, buffer, n);
      writeLeavingHoles(fd, fileOffset + done, buffer, n);
    }
    done += n;
  }
}

uint64_t BlockDevice::copyFromFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) {
  return forEachRun(
      fd, fileOffset, length, [&](uint64_t at, uint64_t n) { writeZeros(offset + at, n); },
      [&](uint64_t at, uint64_t n) {
        return bufferedFromFile(*this, offset + at, fd, fileOffset + at, n);
      });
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

void FileDevice::lock() {
  if (::flock(mFd, LOCK_EX | LOCK_NB) != 0)
    throwErrno("cannot lock " + mPath);
}

bool FileDevice::isAt(const std::string &path) const {
  struct stat mine {
  }, named{};
  return ::fstat(mFd, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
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

void FileDevice::writeZeros(uint64_t offset, uint64_t length) {
  if (!mWritable)
    throw Error(mPath + " is read-only");
  const uint64_t size = this->size();
  const uint64_t end = offset + length;
  if (offset < size) {
    const uint64_t stored = std::min(end, size) - offset;
    if (::fallocate(mFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset),
                    off_t(stored)) != 0) {
      if (errno != EOPNOTSUPP && errno != ENOSYS)
        throwErrno(mPath);
      BlockDevice::writeZeros(offset, stored); // no holes on this file system
    }
  }
  if (end > size)
    resize(end);
}

void FileDevice::copyToFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) const {
  if (offset > size() || length > size() - offset)
    throw Error(mPath + " is truncated (read past its end)");
  const uint64_t copied = forEachRun(
      mFd, offset, length, [](uint64_t, uint64_t) {},
      [&](uint64_t at, uint64_t n) {
        uint64_t done = 0;
        if (!kernelCopy(mFd, offset + at, fd, fileOffset + at, n, done)) {
          BlockDevice::copyToFile(offset + at, fd, fileOffset + at, n);
          done = n;
        }
        return done;
      });
  if (copied != length)
    throw Error(mPath + " is truncated (read past its end)");
}

uint64_t FileDevice::copyFromFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) {
  if (!mWritable)
    throw Error(mPath + " is read-only");
  return forEachRun(
      fd, fileOffset, length, [&](uint64_t at, uint64_t n) { writeZeros(offset + at, n); },
      [&](uint64_t at, uint64_t n) {
        uint64_t done = 0;
        if (!kernelCopy(fd, fileOffset + at, mFd, offset + at, n, done))
          done = bufferedFromFile(*this, offset + at, fd, fileOffset + at, n);
        return done;
      });
}

std::pair<uint64_t, uint64_t> FileDevice::dataRunFrom(uint64_t offset) const {
  const uint64_t end = size();
  return dataRun(mFd, std::min(offset, end), end);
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
