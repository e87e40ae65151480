#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The LZ77 parse shared by LZFSE's two coded block kinds: the input as a list of sequences,
// each `literals` bytes copied as they are, then `length` bytes repeated from `distance` bytes
// back (the copy may overlap itself). The last sequence has length 0 and holds the bytes after
// the last match.
namespace diskimage::lz {

struct Sequence {
  uint32_t literals;
  uint32_t length;
  uint32_t distance;
};

// The farthest a match reaches back: all that entropy-coded LZFSE blocks hold (LZVN's opcodes
// hold up to 65535, so its encoder stores farther matches as literals).
constexpr size_t kWindow = 262139;

// Greedy matching over hash buckets, preferring the previous distance, with a lazy step for
// short matches; matches are at least 4 bytes long and never reach before input.data().
// Replaces the contents of `out` (whose memory is kept for the next input); depends only on
// the input.
void parse(std::span<const uint8_t> input, std::vector<Sequence> &out);

} // namespace diskimage::lz
