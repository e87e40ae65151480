#pragma once

#include "diskimage/io/blockdevice.h"
#include "diskimage/volume/sourcetree.h"

#include <cstdint>
#include <string>

// Writes a folder tree as a new APFS container holding one case-insensitive volume, in one
// pass: container superblock and checkpoint, space manager, object maps, volume superblock,
// then the file contents (each file in one contiguous extent) and the file-system,
// extent-reference and snapshot trees. Inode numbers are the entries' CNIDs, so a tree read
// from a mounted volume's record keeps its ids.
namespace diskimage::apfs {

using volume::SourceEntry;

struct ContainerOptions {
  std::string volumeName;
  uint64_t size = 0;                // bytes; the container uses the whole 4 KiB blocks that fit
  uint32_t createDate = 0;          // the volume's creation date (HFS date, local time); 0: now
  uint32_t nextCnid = 16;           // at least this; ids already in the tree stay
  uint64_t reserveBytes = 1u << 20; // free space that must remain
};

// Assigns missing ids in `root` (and fills in creation dates), writes the container to
// `device`, whose unwritten regions must read as zeros, and returns the next unused id.
// Throws Error when two names in one folder are the same to APFS, a name is too long or not
// UTF-8, the tree does not fit, or a file changes size while it is copied.
uint32_t writeContainer(SourceEntry &root, const ContainerOptions &options, BlockDevice &device);

// The size a container needs for `root` with room to spare, as "hdiutil create" picks it.
uint64_t containerSizeFor(const SourceEntry &root);

} // namespace diskimage::apfs
