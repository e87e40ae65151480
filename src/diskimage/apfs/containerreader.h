#pragma once

#include "diskimage/io/blockdevice.h"
#include "diskimage/volume/sourcetree.h"

#include <cstdint>
#include <map>
#include <vector>

// Reads the first volume of an APFS container: its superblock, the whole folder tree from the
// file-system tree with each entry's metadata, and file contents on demand. Every object is
// checked (checksum, type, bounds) before use, and trees are walked with limits, so a damaged
// or looping container fails with one Error.
namespace diskimage::apfs {

using volume::SourceEntry;
using volume::VolumeInfo;

class ContainerReader : public volume::VolumeContents {
public:
  // The container starts at `offset` of `device`.
  ContainerReader(const BlockDevice &device, uint64_t offset);

  const VolumeInfo &info() const override { return mInfo; }
  SourceEntry tree() const override;
  void readFile(uint32_t cnid, uint64_t offset, void *data, size_t length) const override;
  void copyFile(uint32_t cnid, int fd) const override;

  // Whether the bytes at `offset` start an APFS container.
  static bool isContainer(const BlockDevice &device, uint64_t offset);

private:
  struct Extent {
    uint64_t logical, length, block; // bytes, bytes, first block (0: a hole)
  };
  struct Inode {
    uint64_t parent = 0;
    uint64_t streamId = 0;
    uint64_t allocated = 0; // bytes of the data stream's extents
    uint32_t children = 0;  // a folder's entries
    SourceEntry entry;
  };
  struct PhysicalExtent {
    uint64_t blocks, owner;
  };

  const Inode &fileInode(uint32_t cnid) const;
  std::vector<uint8_t> latestCheckpoint(std::vector<uint8_t> superblock) const;
  std::vector<uint8_t> readObject(uint64_t block, uint32_t expectedType,
                                  const std::string &what) const;
  template <class F>
  void walkTree(uint64_t rootOid, const std::map<uint64_t, uint64_t> *omap, uint32_t subtype,
                const std::string &what, F &&visit) const;
  std::map<uint64_t, uint64_t> readOmap(uint64_t omapBlock, const std::string &what) const;
  // A leaf record of the file-system tree: the object id of its key, then key and value.
  struct Record {
    uint64_t id;
    const uint8_t *key;
    size_t keyLen;
    const uint8_t *value;
    size_t valueLen;
  };
  void readFsTree(uint64_t rootOid, const std::map<uint64_t, uint64_t> &omap);
  void readInode(const Record &r);
  void readDirRecord(const Record &r);
  void readXattr(const Record &r);
  void readFileExtent(const Record &r);
  // Every file's extents cover its data stream without gaps or overlaps, and each lies in an
  // extent the extent-reference tree gives that stream.
  void checkStreams(uint64_t extentRefTreeBlock) const;

  const BlockDevice &mDevice;
  uint64_t mOffset;
  uint64_t mBlocks = 0;
  uint64_t mXid = 0; // of the checkpoint being read
  VolumeInfo mInfo;
  std::map<uint64_t, Inode> mInodes;
  std::map<uint64_t, std::vector<std::pair<std::string, uint64_t>>> mChildren; // in key order
  std::map<uint64_t, std::vector<Extent>> mExtents; // by stream id, in logical order
};

} // namespace diskimage::apfs
