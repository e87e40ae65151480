#include "diskimage/udif/chunks/codec.h"

#include "diskimage/io/error.h"
#include "diskimage/udif/format.h"

#include <algorithm>

namespace diskimage::udif {

namespace {

void encodeRaw(std::span<const uint8_t> input, std::vector<uint8_t> &output, int) {
  output.assign(input.begin(), input.end());
}

void decodeRaw(std::span<const uint8_t> input, std::span<uint8_t> output) {
  if (input.size() != output.size())
    throw Error("damaged image: raw chunk of the wrong length");
  std::copy(input.begin(), input.end(), output.begin());
}

} // namespace

extern const ChunkCodec kRawCodec{kChunkRaw, encodeRaw, decodeRaw};

} // namespace diskimage::udif
