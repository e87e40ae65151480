#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Random-access byte devices. Format code reads and writes only through these, so a test can
// hand in memory and an image reader can hand in an expanded view of a compressed image.
namespace diskimage {

class BlockDevice {
public:
  virtual ~BlockDevice() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly `length` bytes at `offset`; throws Error past the end or on failure.
  virtual void readAt(uint64_t offset, void *data, size_t length) const = 0;
  // Writes exactly `length` bytes at `offset`; a read-only device throws Error.
  virtual void writeAt(uint64_t offset, const void *data, size_t length) = 0;
  // Makes `length` bytes at `offset` read as zeros; a file leaves a hole there.
  virtual void writeZeros(uint64_t offset, uint64_t length);
  // writeAt(), with each whole block of zeros (kSparseBlock, aligned to the device) given to
  // writeZeros().
  void writeSparse(uint64_t offset, const void *data, size_t length);
  // Copies `length` bytes at `offset` into the open file `fd` at `fileOffset`, whose range
  // must read as zeros already (a new file, or past its end): blocks of zeros are left out,
  // as holes, so the file may end short of the range and the caller sets its size.
  virtual void copyToFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) const;
  // Copies up to `length` bytes of the open file `fd` from `fileOffset` to `offset`; returns
  // how many were copied, fewer only when the file ends first. The file's holes are not read:
  // they go to writeZeros().
  virtual uint64_t copyFromFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length);
  // Whether the bytes are known to read as zeros without reading them (an image's zero
  // chunks); false when not known.
  virtual bool knownZero(uint64_t, uint64_t) const { return false; }
  // Whether readAt() and knownZero() may run on several threads at once.
  virtual bool readsConcurrently() const { return false; }
  // Whether writeAt(), writeZeros() and copyFromFile() may run on several threads at once, on
  // ranges that do not overlap and lie inside the device.
  virtual bool writesConcurrently() const { return false; }
};

// The unit in which zeros are left out as holes: a file system block on every common one.
constexpr size_t kSparseBlock = 4096;

// Whether all `length` bytes are zero.
bool allZero(const void *data, size_t length);

// A file opened for reading, or for writing as well; regions never written read as zeros.
class FileDevice : public BlockDevice {
public:
  static std::unique_ptr<FileDevice> openRead(const std::string &path);
  // An existing file, to change in place.
  static std::unique_ptr<FileDevice> openReadWrite(const std::string &path);
  // Creates or truncates the file.
  static std::unique_ptr<FileDevice> create(const std::string &path);
  // A new file without a name in `folder` (gone if never linked), or none when the folder's
  // file system cannot make one. `path` names it in errors.
  static std::unique_ptr<FileDevice> createUnnamed(const std::string &folder,
                                                   const std::string &path);
  // Gives a file from createUnnamed() the name `path`; false when that name is taken.
  bool linkAs(const std::string &path);
  // Takes the file's exclusive lock (flock), held until the device closes; throws Error when
  // another process holds it.
  void lock();
  // Whether `path` names this file.
  bool isAt(const std::string &path) const;
  ~FileDevice() override;

  uint64_t size() const override;
  void readAt(uint64_t offset, void *data, size_t length) const override;
  void writeAt(uint64_t offset, const void *data, size_t length) override;
  // A hole, punched where the file has bytes and left past its end.
  void writeZeros(uint64_t offset, uint64_t length) override;
  // The stored runs only, in the kernel (copy_file_range) where the file system allows it.
  void copyToFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) const override;
  uint64_t copyFromFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) override;
  // Sets the size; growing leaves a hole that reads as zeros.
  void resize(uint64_t size);
  // The first run of stored data at or after `offset`, as [start, end); {size, size} when only
  // holes follow.
  std::pair<uint64_t, uint64_t> dataRunFrom(uint64_t offset) const;
  // Whether the bytes lie in a hole.
  bool knownZero(uint64_t offset, uint64_t length) const override;
  bool readsConcurrently() const override { return true; }
  bool writesConcurrently() const override { return true; }
  const std::string &path() const { return mPath; }

private:
  FileDevice(int fd, std::string path, bool writable);
  static std::unique_ptr<FileDevice> openExisting(const std::string &path, bool writable);
  int mFd;
  std::string mPath;
  bool mWritable;
};

class MemoryDevice : public BlockDevice {
public:
  explicit MemoryDevice(uint64_t size) : mBytes(size) {}
  explicit MemoryDevice(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
  uint64_t size() const override { return mBytes.size(); }
  void readAt(uint64_t offset, void *data, size_t length) const override;
  void writeAt(uint64_t offset, const void *data, size_t length) override;
  bool readsConcurrently() const override { return true; }

private:
  std::vector<uint8_t> mBytes;
};

} // namespace diskimage
