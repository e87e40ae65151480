#include "diskimage/udif/chunks/codec.h"

#include "diskimage/udif/format.h"

#include <algorithm>

// Zero chunks store nothing: type 0 counts towards the partition checksum, type 2 does not.
namespace diskimage::udif {

namespace {

void encodeZeros(std::span<const uint8_t>, std::vector<uint8_t> &output, int) {
  output.clear();
}

void decodeZeros(std::span<const uint8_t>, std::span<uint8_t> output) {
  std::fill(output.begin(), output.end(), uint8_t(0));
}

} // namespace

extern const ChunkCodec kZeroCodec{kChunkZero, encodeZeros, decodeZeros};
extern const ChunkCodec kIgnoreCodec{kChunkIgnore, encodeZeros, decodeZeros};

} // namespace diskimage::udif
