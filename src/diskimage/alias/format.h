#pragma once

#include <cstdint>

// Layout of a version-2 alias record (all big-endian): a 150-byte fixed part, then tagged
// extra fields {u16 tag, u16 length, value, pad to even}, ended by tag 0xFFFF.
namespace diskimage::alias::format {

constexpr std::uint16_t kVersion = 2;
constexpr std::uint16_t kFixedSize = 150;
constexpr int kVolumeNameField = 28; // Pascal string: length byte + 27
constexpr int kFileNameField = 64;   // Pascal string: length byte + 63
constexpr char kFileSystemHfsPlus[] = "H+";
// Disk type of a disk image: ejectable media.
constexpr std::uint16_t kDiskTypeEjectable = 5;

enum Tag : std::uint16_t {
  kParentName = 0,     // Mac Roman
  kCnidPath = 1,       // u32 per folder, nearest first
  kCarbonPath = 2,     // "Volume:folder:file", Mac Roman
  kUnicodeName = 14,   // u16 count + UTF-16
  kUnicodeVolume = 15, // u16 count + UTF-16
  kVolumeCreated = 16, // u64: seconds since 1904 × 65536
  kFileCreated = 17,   // u64: seconds since 1904 × 65536
  kPosixPath = 18,     // UTF-8, from the volume root
  kMountPoint = 19,    // UTF-8
  kEnd = 0xFFFF,
};

} // namespace diskimage::alias::format
