#include "diskimage/udif/chunks/codec.h"

#include "diskimage/io/error.h"
#include "diskimage/udif/format.h"

#include <libdeflate.h>
#include <memory>

// zlib chunks (UDZO): one zlib stream (RFC 1950, with header and Adler-32) per chunk, made and
// read with libdeflate, which works on whole buffers (a chunk's sizes are known both ways).
namespace diskimage::udif {

namespace {

constexpr int kDefaultLevel = 6; // zlib's default

struct CompressorFree {
  void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
  void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

// One compressor per thread, made again only when the level changes.
libdeflate_compressor &compressorFor(int level) {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
  thread_local int compressorLevel = -1;
  if (!compressor || compressorLevel != level) {
    compressor.reset(libdeflate_alloc_compressor(level));
    if (!compressor)
      throw Error("zlib compression failed (level " + std::to_string(level) + ")");
    compressorLevel = level;
  }
  return *compressor;
}

void encodeZlib(std::span<const uint8_t> input, std::vector<uint8_t> &output, int level) {
  libdeflate_compressor &compressor = compressorFor(level < 0 ? kDefaultLevel : level);
  output.resize(libdeflate_zlib_compress_bound(&compressor, input.size()));
  const size_t length = libdeflate_zlib_compress(&compressor, input.data(), input.size(),
                                                 output.data(), output.size());
  if (length == 0)
    throw Error("zlib compression failed");
  output.resize(length);
}

void decodeZlib(std::span<const uint8_t> input, std::span<uint8_t> output) {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor)
    throw Error("out of memory for a zlib decoder");
  size_t used = 0, length = 0;
  const libdeflate_result rc = libdeflate_zlib_decompress_ex(
      decompressor.get(), input.data(), input.size(), output.data(), output.size(), &used, &length);
  if (rc != LIBDEFLATE_SUCCESS || length != output.size())
    throw Error("damaged image: a zlib chunk does not expand");
}

} // namespace

extern const ChunkCodec kZlibCodec{kChunkZlib, encodeZlib, decodeZlib};

} // namespace diskimage::udif
