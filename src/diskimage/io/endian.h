#pragma once

#include <cstdint>

// Big-endian loads and stores: every multi-byte field of UDIF and HFS+ is big-endian.
namespace diskimage {

inline uint16_t loadBE16(const uint8_t *p) {
  return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t loadBE32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t loadBE64(const uint8_t *p) {
  return uint64_t(loadBE32(p)) << 32 | loadBE32(p + 4);
}

inline void storeBE16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void storeBE32(uint8_t *p, uint32_t v) {
  storeBE16(p, uint16_t(v >> 16));
  storeBE16(p + 2, uint16_t(v));
}
inline void storeBE64(uint8_t *p, uint64_t v) {
  storeBE32(p, uint32_t(v >> 32));
  storeBE32(p + 4, uint32_t(v));
}

} // namespace diskimage
