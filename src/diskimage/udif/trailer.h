#pragma once

#include "diskimage/io/blockdevice.h"
#include "diskimage/io/bytesink.h"
#include "diskimage/udif/format.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The parts of a UDIF file after its data fork: the property list with the block table of the
// one bare volume partition, and the 'koly' trailer. ImageReader reads them back.
namespace diskimage::udif {

struct ImageLayout {
  std::vector<ChunkEntry> chunks; // without the end marker
  uint64_t sectorCount = 0;
  uint32_t partitionCrc = 0; // CRC32 of the expanded partition (type-2 chunks skipped)
  uint64_t dataForkLength = 0;
  uint32_t dataForkCrc = 0; // CRC32 of the data fork bytes
  std::array<uint8_t, 16> segmentId{};
  bool checksummed = true; // false: every checksum field says "none"
  std::string partitionName = "disk image (Apple_HFS : 0)";
};

// The partition's name for the volume it holds, as hdiutil names it: Apple_APFS for an APFS
// container (its superblock's magic at byte 32), else Apple_HFS.
std::string partitionNameFor(const BlockDevice &volume);

// A fresh random segment id for a new image.
std::array<uint8_t, 16> randomSegmentId();

// Writes the property list and the trailer; the sink must stand at the end of the data fork.
void writeTrailer(ByteSink &sink, const ImageLayout &layout);

} // namespace diskimage::udif
