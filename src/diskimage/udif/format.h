#pragma once

#include <cstdint>

// UDIF (.dmg) on-disk layout, all fields big-endian. The file is the data fork (chunk data),
// then the XML property list whose "resource-fork" → "blkx" entries hold one 'mish' block table
// per partition, then the 512-byte 'koly' trailer.
namespace diskimage::udif {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kChunkSectors = 2048; // 1 MiB chunks, like hdiutil
constexpr uint32_t kChunkBytes = kChunkSectors * kSectorSize;

// 'koly' trailer: the last 512 bytes of the file.
namespace koly {
constexpr uint32_t kMagic = 0x6B6F6C79; // 'koly'
constexpr uint32_t kSize = 512;
constexpr uint32_t kVersion = 4;
constexpr uint32_t kFlagFlattened = 1;
constexpr int kMagicAt = 0, kVersionAt = 4, kHeaderSizeAt = 8, kFlagsAt = 12;
constexpr int kRunningOffsetAt = 16, kDataForkOffsetAt = 24, kDataForkLengthAt = 32;
constexpr int kRsrcForkOffsetAt = 40, kRsrcForkLengthAt = 48;
constexpr int kSegmentNumberAt = 56, kSegmentCountAt = 60, kSegmentIdAt = 64;
constexpr int kDataChecksumAt = 80; // {type u32, bits u32, 128 bytes}
constexpr int kXmlOffsetAt = 216, kXmlLengthAt = 224;
constexpr int kMasterChecksumAt = 352;
constexpr int kImageVariantAt = 488, kSectorCountAt = 492;
constexpr uint32_t kVariantBareVolume = 2;
} // namespace koly

// Checksum field {type, bit count, 32 u32 words}: 136 bytes; CRC32 in the first word.
namespace checksum {
constexpr uint32_t kTypeCrc32 = 2;
constexpr uint32_t kBitsCrc32 = 32;
constexpr uint32_t kFieldSize = 136;
} // namespace checksum

// 'mish' block table: a 204-byte header, then 40-byte chunk entries ending with kChunkEnd.
namespace mish {
constexpr uint32_t kMagic = 0x6D697368; // 'mish'
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 204;
constexpr uint32_t kEntrySize = 40;
constexpr int kMagicAt = 0, kVersionAt = 4, kFirstSectorAt = 8, kSectorCountAt = 16;
constexpr int kDataOffsetAt = 24, kBuffersNeededAt = 32, kPartitionAt = 36;
constexpr int kChecksumAt = 64, kChunkCountAt = 200;
// Within an entry.
constexpr int kTypeAt = 0, kCommentAt = 4, kSectorAt = 8, kCountAt = 16, kOffsetAt = 24,
              kLengthAt = 32;
} // namespace mish

// Chunk types of a 'mish' entry.
enum ChunkType : uint32_t {
  kChunkZero = 0x00000000,   // zeros, counted by the checksum
  kChunkRaw = 0x00000001,    // stored bytes
  kChunkIgnore = 0x00000002, // zeros, not counted by the checksum
  kChunkAdc = 0x80000004,
  kChunkZlib = 0x80000005,
  kChunkBzip2 = 0x80000006,
  kChunkLzfse = 0x80000007,
  kChunkLzma = 0x80000008,
  kChunkComment = 0x7FFFFFFE,
  kChunkEnd = 0xFFFFFFFF,
};

// One chunk of a partition: `sectorCount` sectors from `sector` (relative to the partition),
// stored as `length` bytes at `offset` of the data fork.
struct ChunkEntry {
  uint32_t type = kChunkRaw;
  uint64_t sector = 0;
  uint64_t sectorCount = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Expanded byte count of a chunk.
inline uint64_t chunkBytes(const ChunkEntry &chunk) {
  return chunk.sectorCount * kSectorSize;
}

} // namespace diskimage::udif
