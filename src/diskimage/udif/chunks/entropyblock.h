#pragma once

#include "diskimage/udif/chunks/matchfinder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// LZFSE's entropy-coded blocks. Each carries the literal bytes of its matches in one stream
// (four interleaved FSE states) and the literal count L, match length M and distance D of
// each match in another (one FSE state each, plus raw extra bits); D = 0 repeats the block's
// previous distance. 'bvx1' stores the frequency tables as plain 16-bit values, 'bvx2' packs
// the header fields into three 64-bit words and the frequencies into short bit codes.
namespace diskimage::lzfse {

// Appends 'bvx2' blocks coding `input` as `parse` (lz::parse of that input) splits it.
void encodeEntropy(std::span<const uint8_t> input, std::span<const lz::Sequence> parse,
                   std::vector<uint8_t> &out);

// Decodes the 'bvx1' or 'bvx2' block at the start of `block` into `output` from `pos` on,
// advancing `pos`; matches may reach back to output.data(). Returns the block's size in
// bytes. Throws diskimage::Error for a damaged block or one that does not fit `output`.
size_t decodeEntropy(std::span<const uint8_t> block, std::span<uint8_t> output, size_t &pos);

} // namespace diskimage::lzfse
