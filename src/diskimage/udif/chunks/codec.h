#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A UDIF chunk codec: how one chunk type of a 'mish' table is stored. Each codec lives in its
// own file under chunks/ and is listed once in the table of codec.cpp, keyed by its type.
namespace diskimage::udif {

struct ChunkCodec {
  uint32_t type;
  // Stores `input` into `output` (replacing its contents). `level` is the image key's
  // compression level, or -1 for the codec's default. Called from several threads at once.
  void (*encode)(std::span<const uint8_t> input, std::vector<uint8_t> &output, int level);
  // Expands `input` into exactly `output.size()` bytes; throws Error on damaged data.
  void (*decode)(std::span<const uint8_t> input, std::span<uint8_t> output);
};

// The codec of an on-disk chunk type, or nullptr for a type this build cannot handle.
const ChunkCodec *findCodec(uint32_t type);

} // namespace diskimage::udif
