#pragma once

#include "diskimage/io/blockdevice.h"

#include <cstdint>
#include <string>
#include <vector>

// What both file systems share: a folder tree to be written as a volume (what a scan of the
// source folder found, plus the metadata a plain folder cannot hold: CNID, Finder flags,
// creation date, which the mounted volume's record supplies), and a volume read back. File
// contents stay on disk and are read while the volume is written.
namespace diskimage::volume {

// Entries are numbered as HFS+ numbers them, on either file system: the root folder is 2 and
// other entries count from 16. Dates are HFS dates.
constexpr uint32_t kRootFolderId = 2;
constexpr uint32_t kFirstUserId = 16;
constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;

struct SourceEntry {
  enum class Kind { Folder, File, Symlink };
  Kind kind = Kind::Folder;
  std::string name;       // POSIX name; empty for the root folder
  std::string path;       // where the entry is on disk
  std::string linkTarget; // for a symbolic link
  uint64_t size = 0;      // data bytes (a link: its target's length)
  uint32_t mode = 0755;   // permission bits
  int64_t modified = 0;   // Unix seconds
  int64_t accessed = 0;
  int64_t changed = 0;
  uint64_t inode = 0;     // where a scan found it: the inode, and the status change time in
  uint64_t changedNs = 0; // nanoseconds, which any change to the entry moves
  uint32_t cnid = 0;      // 0: the writer assigns one
  uint16_t finderFlags = 0;
  uint32_t createDate = 0; // HFS date (since 1904, GMT); 0: the modification time
  std::vector<SourceEntry> children;
};

// What a reader tells of a volume besides its tree.
struct VolumeInfo {
  std::string name;
  uint32_t createDate = 0; // local time, since 1904, as HFS+ keeps it
  uint32_t nextCnid = 0;
  uint64_t size = 0; // bytes
  uint32_t blockSize = 0;
};

// A volume read back: its tree with each entry's metadata, and file contents on demand. The
// readers of both file systems give one.
class VolumeContents {
public:
  virtual ~VolumeContents() = default;
  virtual const VolumeInfo &info() const = 0;
  // The root folder with everything in it. `path` is empty; link targets are filled in.
  virtual SourceEntry tree() const = 0;
  // Reads bytes of the file with this id.
  virtual void readFile(uint32_t cnid, uint64_t offset, void *data, size_t length) const = 0;
  // Writes the whole file with this id into the new, empty open file `fd`; its zeros stay
  // holes.
  virtual void copyFile(uint32_t cnid, int fd) const = 0;
};

// Reads the tree under `folder` (without following links). Throws Error for an unreadable
// file or folder and for entries that are neither files, folders nor links.
SourceEntry scanFolder(const std::string &folder);

// An HFS date (seconds since 1904) for Unix seconds, clamped to what 32 bits hold.
uint32_t hfsDate(int64_t unixSeconds);

// Gives the root folder CNID 2 and each other entry without a usable id (none, a reserved
// one, or one taken twice) the next free id from `nextCnid` (at least 16), so ids a mounted
// volume recorded stay; fills in missing creation dates (the modification time, else now).
// Returns the next unused id. Both file systems number their entries this way.
uint32_t assignIds(SourceEntry &root, uint32_t nextCnid);

} // namespace diskimage::volume
