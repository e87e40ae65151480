#pragma once

#include <cstdint>

namespace diskimage::udif {

// CRC32 (zlib's) of `length` zero bytes, without reading or touching them: O(log length).
uint32_t crc32OfZeros(uint64_t length);

} // namespace diskimage::udif
