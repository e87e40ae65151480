#include "diskimage/udif/chunks/codec.h"

#include "diskimage/io/error.h"
#include "diskimage/udif/format.h"

#include <zlib.h>

// zlib chunks (UDZO): one zlib stream (RFC 1950, with header and Adler-32) per chunk.
namespace diskimage::udif {

namespace {

void encodeZlib(std::span<const uint8_t> input, std::vector<uint8_t> &output, int level) {
  uLongf length = compressBound(uLong(input.size()));
  output.resize(length);
  if (compress2(output.data(), &length, input.data(), uLong(input.size()),
                level < 0 ? Z_DEFAULT_COMPRESSION : level) != Z_OK)
    throw Error("zlib compression failed");
  output.resize(length);
}

void decodeZlib(std::span<const uint8_t> input, std::span<uint8_t> output) {
  uLongf length = uLongf(output.size());
  const int rc = uncompress(output.data(), &length, input.data(), uLong(input.size()));
  if (rc != Z_OK || length != output.size())
    throw Error("damaged image: a zlib chunk does not expand");
}

} // namespace

extern const ChunkCodec kZlibCodec{kChunkZlib, encodeZlib, decodeZlib};

} // namespace diskimage::udif
