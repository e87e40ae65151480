#include "diskimage/apfs/checksum.h"

#include "diskimage/apfs/format.h"

#include <array>

namespace diskimage::apfs {

uint64_t objectChecksum(const uint8_t *object, size_t size) {
  constexpr uint64_t kModulus = 0xffffffffu;
  uint64_t low = 0, high = 0;
  for (size_t at = obj::kOidAt; at + 4 <= size; at += 4) {
    low += loadLE32(object + at);
    high += low;
    // Reduced every 1024 words at most, so the sums cannot overflow.
    if ((at & 0xfff) == 0xffc) {
      low %= kModulus;
      high %= kModulus;
    }
  }
  low %= kModulus;
  high %= kModulus;
  const uint64_t c0 = kModulus - (low + high) % kModulus;
  const uint64_t c1 = kModulus - (low + c0) % kModulus;
  return c1 << 32 | c0;
}

void sealObject(uint8_t *object, size_t size) {
  storeLE64(object + obj::kChecksumAt, objectChecksum(object, size));
}

bool objectChecksumValid(const uint8_t *object, size_t size) {
  const uint64_t stored = loadLE64(object + obj::kChecksumAt);
  return stored != 0 && stored == objectChecksum(object, size);
}

namespace {

std::array<uint32_t, 256> crcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    table[i] = c;
  }
  return table;
}

} // namespace

uint32_t crc32c(uint32_t crc, const void *data, size_t size) {
  static const std::array<uint32_t, 256> table = crcTable();
  const auto *p = static_cast<const uint8_t *>(data);
  for (size_t i = 0; i < size; ++i)
    crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return crc;
}

} // namespace diskimage::apfs
