#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The checksums APFS stores: Fletcher-64 over each object, CRC-32C in file-name hashes.
namespace diskimage::apfs {

// The Fletcher-64 of an object of `size` bytes (a multiple of 4), over everything but the
// checksum field itself.
uint64_t objectChecksum(const uint8_t *object, size_t size);
// Fills in the object's checksum field.
void sealObject(uint8_t *object, size_t size);
// Whether the stored checksum matches (an all-zero block never does).
bool objectChecksumValid(const uint8_t *object, size_t size);

// CRC-32C (Castagnoli), continuing from `crc`, without the final inversion.
uint32_t crc32c(uint32_t crc, const void *data, size_t size);

} // namespace diskimage::apfs
