#pragma once

#include "diskimage/io/blockdevice.h"
#include "diskimage/io/bytesink.h"
#include "diskimage/udif/format.h"

#include <array>
#include <optional>

// Writes a volume as a UDIF image with one bare partition, 1 MiB per chunk. Chunks are encoded
// on all cores; the output is the same byte for byte as with one thread. Memory stays at a few
// chunk buffers per thread, whatever the volume's size.
namespace diskimage::udif {

struct WriteOptions {
  uint32_t chunkType = kChunkRaw; // codec of the chunks that hold data
  int level = -1;                 // compression level, -1 for the codec's default
  // Every chunk stored raw and in place, so the data fork is the volume itself (UDRW).
  bool flat = false;
  unsigned threads = 0;                             // 0: one per core
  std::optional<std::array<uint8_t, 16>> segmentId; // none: a random one
};

// Writes the volume's bytes (a whole number of sectors) into the sink and finishes it.
// Returns the CRC32 of the volume's bytes.
uint32_t writeImage(const BlockDevice &volume, ByteSink &sink, const WriteOptions &options);

// For a read/write image made in place: `file` holds the volume in its first `volumeSize`
// bytes; appends the raw chunk table, property list and trailer after it. Without
// `checksummed` the trailer says the image has no checksums (nothing is read then): an image
// that stays valid while its volume is being changed in place.
void appendFlatTrailer(FileDevice &file, uint64_t volumeSize, bool checksummed = true);

// Whether `file` ends in a trailer that appendFlatTrailer() made for a volume of `volumeSize`
// bytes, which rewriteFlatTrailer() can then replace where it is.
bool isFlatTrailer(const BlockDevice &file, uint64_t volumeSize);

// Replaces such a trailer in an order that keeps the image valid after each write: going to no
// checksums, the 'koly' block first (the property list still holds the volume's checksum),
// then the property list; back to checksums, the property list first, then the 'koly' block.
void rewriteFlatTrailer(BlockDevice &file, uint64_t volumeSize, bool checksummed);

} // namespace diskimage::udif
