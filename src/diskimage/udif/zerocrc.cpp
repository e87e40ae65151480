#include "diskimage/udif/zerocrc.h"

#include <zlib.h>

namespace diskimage::udif {

uint32_t crc32OfZeros(uint64_t length) {
  static const uint8_t kZeros[4096] = {};
  if (length <= sizeof kZeros)
    return uint32_t(crc32(0, kZeros, uInt(length)));
  // zeros(a + b) = combine(zeros(a), zeros(b), b)
  const uint64_t half = length / 2;
  const uint32_t halfCrc = crc32OfZeros(half);
  uint32_t crc = uint32_t(crc32_combine(halfCrc, halfCrc, z_off_t(half)));
  if (length % 2 != 0)
    crc = uint32_t(crc32_combine(crc, crc32(0, kZeros, 1), 1));
  return crc;
}

} // namespace diskimage::udif
