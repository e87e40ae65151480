#pragma once

#include <cstdint>

// Where a written container puts its fixed objects, for a container of a given size. In block
// order: the superblock, the checkpoint descriptor and data areas (reaper, space manager, the
// two free-queue roots), the container object map, the volume superblock and its object map,
// the internal pool's bitmaps, the internal pool (one bitmap per chunk, then the chunk-info
// blocks), then file contents and trees.
namespace diskimage::apfs {

constexpr uint32_t kBlocksPerChunk = 32768; // one bitmap block's worth
constexpr uint32_t kChunksPerCib = 126;
constexpr uint32_t kCibsPerCab = 507;

struct Geometry {
  uint64_t blocks = 0;
  uint64_t chunks = 0, cibs = 0;
  uint32_t descBlocks = 0, dataBlocks = 0;
  uint64_t descBase = 1, dataBase = 0;
  uint32_t spacemanBlocks = 0;
  uint32_t ipBitmapSize = 0, ipBitmapBlocks = 0;
  uint64_t ipBlocks = 0, ipBitmapBase = 0, ipBase = 0, contentStart = 0;
  // Offsets inside the space manager object.
  uint32_t ipBitmapOffsetsAt = 0, ipFreeNextAt = 0, cibAddressesAt = 0;

  uint64_t reaperBlock() const { return dataBase; }
  uint64_t spacemanBlock() const { return dataBase + 1; }
  uint64_t ipQueueBlock() const { return spacemanBlock() + spacemanBlocks; }
  uint64_t mainQueueBlock() const { return ipQueueBlock() + 1; }
  uint32_t ephemeralBlocks() const { return spacemanBlocks + 3; }
  uint64_t containerOmapBlock() const { return dataBase + dataBlocks; } // its root follows
  uint64_t volumeBlock() const { return containerOmapBlock() + 2; }
  uint64_t volumeOmapBlock() const { return volumeBlock() + 1; }
  uint64_t firstCib() const { return ipBase + chunks; }

  // Throws Error for a size too small or too large for this layout.
  static Geometry forSize(uint64_t bytes);
};

uint16_t ipQueueNodeLimit(uint64_t chunks);
uint16_t mainQueueNodeLimit(uint64_t blocks);
uint32_t maxVolumes(uint64_t blocks);
uint64_t ephemeralInfo(uint64_t blocks);

} // namespace diskimage::apfs
