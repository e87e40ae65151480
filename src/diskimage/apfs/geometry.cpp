#include "diskimage/apfs/geometry.h"

#include "diskimage/apfs/format.h"
#include "diskimage/io/error.h"

#include <algorithm>
#include <string>

namespace diskimage::apfs {

namespace {

uint64_t divideUp(uint64_t a, uint64_t b) {
  return (a + b - 1) / b;
}

} // namespace

Geometry Geometry::forSize(uint64_t bytes) {
  Geometry g;
  g.blocks = bytes / kBlockSize;
  if (g.blocks < 1024)
    throw Error("an APFS volume of " + std::to_string(bytes) + " bytes cannot be made");
  g.chunks = divideUp(g.blocks, kBlocksPerChunk);
  g.cibs = divideUp(g.chunks, kChunksPerCib);
  if (g.cibs > kCibsPerCab)
    throw Error("an APFS volume of " + std::to_string(bytes >> 30) + " GB is too large");
  g.descBlocks = uint32_t(std::min<uint64_t>(8 + g.blocks / 65536, 280));
  g.dataBase = g.descBase + g.descBlocks;
  // Physical objects need ids (their block numbers) past the reserved ones, so the checkpoint
  // data area reaches at least that far.
  g.dataBlocks = uint32_t(std::clamp<uint64_t>(52 + g.blocks / 256, kFirstOid - g.dataBase, 27672));

  g.ipBlocks = (g.chunks + g.cibs) * 3;
  g.ipBitmapSize = uint32_t(divideUp(g.ipBlocks, kBlocksPerChunk));
  g.ipBitmapBlocks = 16 * g.ipBitmapSize;
  g.ipBitmapOffsetsAt = uint32_t(sm::kIpXidsAt + 8 * g.ipBitmapSize);
  g.ipFreeNextAt = g.ipBitmapOffsetsAt + uint32_t(divideUp(2 * g.ipBitmapSize, 8) * 8);
  g.cibAddressesAt = g.ipFreeNextAt + 2 * g.ipBitmapBlocks;
  g.spacemanBlocks = uint32_t(divideUp(g.cibAddressesAt + 8 * g.cibs, kBlockSize));
  if (g.ephemeralBlocks() > g.dataBlocks)
    throw Error("an APFS volume of " + std::to_string(bytes >> 30) + " GB is too large");

  g.ipBitmapBase = g.volumeOmapBlock() + 1;
  g.ipBase = g.ipBitmapBase + g.ipBitmapBlocks;
  g.contentStart = g.ipBase + g.ipBlocks;
  return g;
}

uint16_t ipQueueNodeLimit(uint64_t chunks) {
  const uint16_t limit = uint16_t(3 * (chunks + 751) / 1127 - 1);
  return limit == 2 ? 3 : limit;
}

uint16_t mainQueueNodeLimit(uint64_t blocks) {
  uint16_t limit = 512;
  if (blocks < 0x40000)
    limit = uint16_t(1 + (blocks - 1) / 4544);
  else if (blocks < 0x100000)
    limit = uint16_t(116 + (blocks - 261281) / 2272);
  return limit == 2 ? 3 : limit;
}

uint32_t maxVolumes(uint64_t blocks) {
  return uint32_t(std::min<uint64_t>(divideUp(blocks * kBlockSize, 512ull << 20), 100));
}

uint64_t ephemeralInfo(uint64_t blocks) {
  const uint64_t minBlocks = blocks * kBlockSize < (128ull << 20) ? mainQueueNodeLimit(blocks) : 8;
  return minBlocks << 32 | 4u << 16 | 1; // version 1, at most 4 ephemeral structures per volume
}

} // namespace diskimage::apfs
