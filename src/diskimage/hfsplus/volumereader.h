#pragma once

#include "diskimage/io/blockdevice.h"
#include "diskimage/volume/sourcetree.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Reads an HFS Plus (or HFSX) volume: its header, the whole folder tree from the catalog with
// each entry's metadata, and file contents on demand. The header and every catalog node are
// checked before use, so a damaged volume fails with an Error.
namespace diskimage::hfsplus {

using volume::SourceEntry;
using volume::VolumeInfo;

// Where a volume keeps its special files and which blocks it uses, for updating it in place.
struct VolumeLayout {
  uint32_t totalBlocks = 0;
  bool journaled = false;
  bool contiguous = false;   // the allocation, extents and attributes files each in one run
  uint32_t bitmapBlocks = 0; // the bitmap may lie anywhere: an update moves it
  uint32_t extentsStart = 0, extentsBlocks = 0;
  uint32_t attributesStart = 0, attributesBlocks = 0;
  std::vector<uint8_t> bitmap; // one bit per block, most significant first; set: in use
};

class VolumeReader : public volume::VolumeContents {
public:
  // The volume starts at `offset` of `device`.
  VolumeReader(const BlockDevice &device, uint64_t offset);

  const VolumeInfo &info() const override { return mInfo; }
  // The tree in catalog order, without the two private folders.
  SourceEntry tree() const override;
  // Reads a file's data fork bytes.
  void readFile(uint32_t cnid, uint64_t offset, void *data, size_t length) const override;
  // Writes a file's whole data fork into the open file `fd` from its start.
  void copyFile(uint32_t cnid, int fd) const override;
  // A file's data fork as {first block, block count} when it lies in one run of blocks.
  std::optional<std::pair<uint32_t, uint32_t>> fileRun(uint32_t cnid) const;
  VolumeLayout layout() const;

private:
  struct Extent {
    uint32_t start, count;
  };
  struct Fork {
    uint64_t size = 0;
    std::vector<Extent> extents;
    bool whole = true; // false: more extents in the extents file, which is not read
  };
  // The fork as the record holds it; a fork that lies outside the volume or is larger than its
  // blocks is damage.
  Fork parseFork(const uint8_t *at, const std::string &what) const;
  // parseFork() of a fork that must be whole to be read.
  Fork parseWholeFork(const uint8_t *at, const std::string &what) const;
  void readFork(const Fork &fork, uint64_t offset, void *data, size_t length) const;
  // Calls `piece(deviceOffset, forkOffset, length)` for each run of the fork's bytes in
  // [offset, offset + length), in order.
  template <typename Piece>
  void forEachRun(const Fork &fork, uint64_t offset, uint64_t length, Piece piece) const;
  const Fork &forkOf(uint32_t cnid) const;
  void readCatalog();
  // Each entry is under the root folder and matches its thread record.
  void checkLinks() const;
  // No two forks, and no fork and a volume header, share a block.
  void checkBlocks() const;

  const BlockDevice &mDevice;
  uint64_t mOffset;
  VolumeInfo mInfo;
  uint32_t mTotalBlocks = 0;
  Fork mCatalog;
  uint8_t mHeader[512] = {};
  // Catalog contents, keyed by CNID.
  std::map<uint32_t, SourceEntry> mEntries;
  std::map<uint32_t, uint32_t> mParents;
  std::map<uint32_t, std::vector<uint32_t>> mChildren; // in catalog order
  std::map<uint32_t, Fork> mForks;
  std::map<uint32_t, Fork> mResourceForks; // only checked: their bytes are not read
  struct Key {
    uint32_t parent;
    std::u16string name;
    bool operator==(const Key &) const = default;
  };
  std::map<uint32_t, Key> mKeys;    // each entry's key
  std::map<uint32_t, Key> mThreads; // each thread record's link, by the CNID it is for
  std::map<uint32_t, bool> mThreadIsFolder;
  std::set<uint32_t> mHidden;     // the private folders and what is in them
  std::vector<Fork> mHiddenForks; // of the files in them
};

} // namespace diskimage::hfsplus
