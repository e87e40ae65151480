#pragma once

#include <cstdint>
#include <span>
#include <vector>

// LZFSE streams as UDIF stores them in LZFSE chunks (type 0x80000007): a sequence of blocks,
// each opened by a little-endian magic, closed by the end block 'bvx$':
//   'bvx-' n_raw, then n_raw stored bytes
//   'bvxn' n_raw, n_payload, then n_payload bytes of LZVN (see lzvn.h)
//   'bvx1' / 'bvx2' entropy-coded blocks (see entropyblock.h)
// The writer codes each piece of input as 'bvx2' blocks, or as one 'bvxn' block when it is
// small or nearly all literals of even frequencies (compressed or random data); it never emits
// 'bvx-', on which some readers (7-Zip among them) fail.
namespace diskimage::lzfse {

// The largest piece of input coded on its own; longer inputs take several pieces.
constexpr size_t kMaxBlockSize = size_t(1) << 20;

// Replaces the contents of `out` with the LZFSE stream of `input`; depends only on the input,
// so parallel and serial runs agree.
void compress(std::span<const uint8_t> input, std::vector<uint8_t> &out);

// Decodes the complete stream `input` into exactly `output`. Throws diskimage::Error for
// corrupt data, a size other than output.size(), or bytes after 'bvx$'; it never writes
// outside `output` and needs no memory beyond a block's fixed tables.
void decompress(std::span<const uint8_t> input, std::span<uint8_t> output);

} // namespace diskimage::lzfse
