#pragma once

#include "diskimage/udif/chunks/matchfinder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// LZVN: the byte-oriented LZ77 coding inside LZFSE's 'bvxn' blocks. Each operation starts
// with an opcode byte; multi-byte distances are little-endian; L literal bytes follow the
// opcode bytes, then M bytes are copied from D bytes back (the copy may overlap itself).
//
//   LLMMMDDD DDDDDDDD            L 0-3, M 3-10, D < 1536 (DDD of 110/111 are other ops)
//   LLMMM111 DDDDDDDD DDDDDDDD   L 0-3, M 3-10, 16-bit D
//   LLMMM110                     L 1-3, M 3-10, D of the previous match
//   101LLMMM DDDDDDMM DDDDDDDD   L 0-3, M 3-34, 14-bit D
//   1110LLLL | 11100000 LLLLLLLL literals only: L 1-15 | 16-271
//   1111MMMM | 11110000 MMMMMMMM match only at the previous D: M 1-15 | 16-271
//   00000110 + 7 zero bytes      end of stream (00001110 and 00010110 do nothing)
//
// Undefined: 0111xxxx, 1101xxxx and 00xxx110 above 00010110, so a short-form match with
// L literals has at most 10, 8, 6 or 4 bytes for L = 0, 1, 2, 3.
namespace diskimage::lzvn {

// Appends the LZVN coding of `input` as `parse` (lz::parse of that input) splits it, end of
// stream included, to `out`. Matches farther back than 65535 bytes become literals.
void encode(std::span<const uint8_t> input, std::span<const lz::Sequence> parse,
            std::vector<uint8_t> &out);

// Decodes the stream `input` into buffer[start, start + length). Matches may reach back to
// buffer.data() (output of earlier blocks). Throws diskimage::Error unless the stream fills
// exactly `length` bytes, then ends with its end marker as the last bytes of `input`.
void decode(std::span<const uint8_t> input, std::span<uint8_t> buffer, size_t start, size_t length);

} // namespace diskimage::lzvn
