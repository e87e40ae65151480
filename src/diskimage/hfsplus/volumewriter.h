#pragma once

#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/io/blockdevice.h"
#include "diskimage/volume/sourcetree.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

// Writes a folder tree as a new HFS Plus volume (not journaled), in one pass and with every
// fork in one contiguous run of blocks: header, allocation bitmap, extents, catalog and
// attributes B-trees, then the file contents, copied from disk in 1 MiB pieces. The volume is
// as a Mac user's volume is: the two private folders in its root, its entries the user's.
namespace diskimage::hfsplus {

struct VolumeOptions {
  std::string volumeName;
  uint64_t size = 0;       // bytes; the volume uses the whole 4 KiB blocks that fit
  uint32_t createDate = 0; // the header's creation date (local time, since 1904); 0: now
  // Initial sizes of the metadata files, in blocks (newfs_hfs "-c c=…,a=…,e=…").
  uint32_t catalogClumpBlocks = 64;
  uint32_t attributesClumpBlocks = 16;
  uint32_t extentsClumpBlocks = 16;
  uint32_t nextCnid = 16; // at least this and past the private folders; ids in the tree stay
  uint64_t reserveBytes = 1u << 20; // free space that must remain (files added when mounted)
};

// Assigns missing CNIDs in `root` (and fills in creation dates), then writes the volume to
// `device`, whose unwritten regions must read as zeros, and returns the volume's next unused
// CNID. Throws Error when two names in one
// folder are the same to HFS Plus, a name is too long, the tree does not fit, or a file
// changes size while it is copied.
uint32_t writeVolume(SourceEntry &root, const VolumeOptions &options, BlockDevice &device);

// A volume that is to be updated in place: its layout, and the files whose bytes have not
// changed, by CNID, with the run of blocks that holds them.
struct ExistingVolume {
  VolumeLayout layout;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> keptFiles; // {first block, count}
};

// Writes `root` over the volume on `device` that `existing` describes, as writeVolume() would
// but writing only what changed: kept files keep their blocks; new and changed files, the
// catalog and the bitmap go into blocks the old volume does not use; then the primary header
// switches to them and the alternate header follows. Stopped after any write, the volume is a
// consistent one, the old or the new (between the headers the alternate still describes the
// old, whose blocks are untouched; the next update first brings it level). Returns none, with
// nothing written, when the old volume's layout is not this writer's or the new parts do not
// fit beside it. `beforeWriting` runs once the layout is settled, before the first write.
std::optional<uint32_t> updateVolume(SourceEntry &root, const VolumeOptions &options,
                                     const ExistingVolume &existing, BlockDevice &device,
                                     const std::function<void()> &beforeWriting);

} // namespace diskimage::hfsplus
