#pragma once

#include <array>
#include <cstdint>

// Layout of a .DS_Store file: a buddy-allocated file of blocks holding one B-tree ("DSDB").
// Offsets inside the file are counted from byte 4, after a 32-bit alignment word of 1.
namespace diskimage::dsstore::format {

constexpr std::uint32_t kAlignmentWord = 1;
constexpr char kMagic[] = "Bud1";
// Bytes 20..35 of the header; their meaning is unknown and every writer copies them.
constexpr std::array<std::uint8_t, 16> kHeaderTail = {
    0x00, 0x00, 0x10, 0x0C, 0x00, 0x00, 0x00, 0x87, 0x00, 0x00, 0x20, 0x0B, 0x00, 0x00, 0x00, 0x00};
constexpr std::uint32_t kHeaderSize = 32;
// The allocator manages 2^31 bytes; free list k holds free blocks of 2^k bytes.
constexpr int kFreeLists = 32;
// The root block lists block addresses in groups of 256.
constexpr std::uint32_t kAddressGroup = 256;
constexpr std::uint32_t kPageSize = 0x1000;
constexpr char kTreeName[] = "DSDB";

// A block address: the offset with log2 of the block size in its low five bits.
constexpr std::uint32_t address(std::uint32_t offset, int log2Size) {
  return offset | std::uint32_t(log2Size);
}
constexpr std::uint32_t addressOffset(std::uint32_t address) {
  return address & ~0x1Fu;
}
constexpr std::uint32_t addressSize(std::uint32_t address) {
  return 1u << (address & 0x1F);
}

} // namespace diskimage::dsstore::format
