#pragma once

#include <cstdint>

// APFS on-disk layout (Apple File System Reference): every field little-endian, 4 KiB blocks.
// Offsets are into the structure named by the namespace.
namespace diskimage::apfs {

constexpr uint32_t kBlockSize = 4096;
// A written container holds one transaction, the second: the first is the format's, as on a
// volume that newfs_apfs made and the file system then filled.
constexpr uint64_t kFormatXid = 1;
constexpr uint64_t kXid = 2;

inline uint16_t loadLE16(const uint8_t *p) {
  return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t loadLE32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t loadLE64(const uint8_t *p) {
  return loadLE32(p) | uint64_t(loadLE32(p + 4)) << 32;
}
inline void storeLE16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void storeLE32(uint8_t *p, uint32_t v) {
  storeLE16(p, uint16_t(v));
  storeLE16(p + 2, uint16_t(v >> 16));
}
inline void storeLE64(uint8_t *p, uint64_t v) {
  storeLE32(p, uint32_t(v));
  storeLE32(p + 4, uint32_t(v >> 32));
}

// Object header, at the start of every object.
namespace obj {
constexpr int kChecksumAt = 0, kOidAt = 8, kXidAt = 16, kTypeAt = 24, kSubtypeAt = 28;
constexpr int kSize = 32;
} // namespace obj

// Object types and storage flags.
namespace type {
constexpr uint32_t kContainer = 0x1, kBtree = 0x2, kBtreeNode = 0x3, kSpaceman = 0x5;
constexpr uint32_t kChunkInfoBlock = 0x7, kFreeQueue = 0x9, kOmap = 0xb, kCheckpointMap = 0xc;
constexpr uint32_t kVolume = 0xd, kFsTree = 0xe, kExtentRefTree = 0xf, kSnapMetaTree = 0x10;
constexpr uint32_t kReaper = 0x11;
constexpr uint32_t kVirtual = 0, kEphemeral = 0x80000000u, kPhysical = 0x40000000u;
constexpr uint32_t kMask = 0xffff;
} // namespace type

// Reserved object ids.
constexpr uint64_t kContainerOid = 1;
constexpr uint64_t kFirstOid = 1024; // ids below are reserved

// Container superblock.
namespace nx {
constexpr uint32_t kMagic = 0x4253584E; // 'NXSB'
constexpr int kMagicAt = 32, kBlockSizeAt = 36, kBlockCountAt = 40, kIncompatAt = 64;
constexpr int kUuidAt = 72, kNextOidAt = 88, kNextXidAt = 96, kDescBlocksAt = 104;
constexpr int kDataBlocksAt = 108, kDescBaseAt = 112, kDataBaseAt = 120, kDescNextAt = 128;
constexpr int kDataNextAt = 132, kDescIndexAt = 136, kDescLenAt = 140, kDataIndexAt = 144;
constexpr int kDataLenAt = 148, kSpacemanOidAt = 152, kOmapOidAt = 160, kReaperOidAt = 168;
constexpr int kMaxFileSystemsAt = 180, kFsOidAt = 184, kEphemeralInfoAt = 1312;
constexpr int kNewestMountedVersionAt = 1384;
constexpr uint64_t kIncompatVersion2 = 2;
} // namespace nx

// Checkpoint map: a header, then 40-byte mappings.
namespace cpm {
constexpr int kFlagsAt = 32, kCountAt = 36, kMapAt = 40, kMappingSize = 40;
constexpr int kTypeAt = 0, kSubtypeAt = 4, kSizeAt = 8, kFsOidAt = 16, kOidAt = 24, kPaddrAt = 32;
constexpr uint32_t kLast = 1;
} // namespace cpm

// Object map, and its tree's records: key (object id, xid), value (flags, size, address).
namespace omap {
constexpr int kFlagsAt = 32, kTreeTypeAt = 40, kSnapshotTreeTypeAt = 44, kTreeOidAt = 48;
constexpr uint32_t kManuallyManaged = 1;
constexpr int kKeyOidAt = 0, kKeyXidAt = 8, kKeySize = 16;
constexpr int kValueFlagsAt = 0, kValueSizeAt = 4, kValueAddressAt = 8, kValueSize = 16;
} // namespace omap

// B-tree node; the root ends with a 40-byte info footer.
namespace btn {
constexpr int kFlagsAt = 32, kLevelAt = 34, kCountAt = 36, kTableAt = 40, kFreeAt = 44;
constexpr int kKeyFreeListAt = 48, kValueFreeListAt = 52, kDataAt = 56;
constexpr uint16_t kRoot = 1, kLeaf = 2, kFixedSize = 4;
constexpr uint16_t kInvalidOffset = 0xffff;
constexpr int kInfoSize = 40;
// Footer fields, from the footer's start.
constexpr int kInfoFlagsAt = 0, kInfoNodeSizeAt = 4, kInfoKeySizeAt = 8, kInfoValueSizeAt = 12;
constexpr int kInfoLongestKeyAt = 16, kInfoLongestValueAt = 20, kInfoKeyCountAt = 24;
constexpr int kInfoNodeCountAt = 32;
constexpr uint32_t kTreeEphemeral = 0x8, kTreeGhosts = 0x4, kTreePhysical = 0x10;
constexpr uint32_t kTreeUnaligned = 0x40;
} // namespace btn

// Space manager.
namespace sm {
constexpr int kBlockSizeAt = 32, kBlocksPerChunkAt = 36, kChunksPerCibAt = 40;
constexpr int kCibsPerCabAt = 44, kDeviceAt = 48; // the main device, then tier 2
constexpr int kDeviceSize = 48;
constexpr int kDevBlockCountAt = 0, kDevChunkCountAt = 8, kDevCibCountAt = 16;
constexpr int kDevFreeCountAt = 24, kDevAddrOffsetAt = 32;
constexpr int kIpTxMultiplierAt = 148, kIpBlockCountAt = 152, kIpBmSizeAt = 160;
constexpr int kIpBmBlockCountAt = 164, kIpBmBaseAt = 168, kIpBaseAt = 176;
constexpr int kFreeQueueAt = 200; // three of 40 bytes: internal pool, main, tier 2
constexpr int kFqTreeOidAt = 8, kFqNodeLimitAt = 24, kFreeQueueSize = 40;
constexpr int kFqKeySize = 16, kFqValueSize = 8; // key (xid, address), value: block count
constexpr int kIpBmFreeHeadAt = 320, kIpBmFreeTailAt = 322, kIpBmXidOffsetAt = 324;
constexpr int kIpBitmapOffsetAt = 328, kIpBmFreeNextOffsetAt = 332;
constexpr int kIpXidsAt = 0x150; // where the ip bitmap xids start
// Chunk-info block and its 32-byte entries.
constexpr int kCibIndexAt = 32, kCibCountAt = 36, kCibEntriesAt = 40, kChunkInfoSize = 32;
constexpr int kCiXidAt = 0, kCiAddressAt = 8, kCiBlockCountAt = 16, kCiFreeCountAt = 20;
constexpr int kCiBitmapAt = 24;
} // namespace sm

// Reaper.
namespace reaper {
constexpr int kNextReapIdAt = 32, kFlagsAt = 64, kStateBufferSizeAt = 108, kStateBufferAt = 112;
constexpr uint32_t kBhm = 1;
} // namespace reaper

// Volume superblock.
namespace apsb {
constexpr uint32_t kMagic = 0x42535041; // 'APSB'
constexpr int kMagicAt = 32, kFeaturesAt = 40, kIncompatAt = 56, kUnmountTimeAt = 64;
constexpr int kAllocCountAt = 88, kMetaCryptoAt = 96, kRootTreeTypeAt = 116;
constexpr int kExtentRefTreeTypeAt = 120, kSnapMetaTreeTypeAt = 124, kOmapOidAt = 128;
constexpr int kRootTreeOidAt = 136, kExtentRefTreeOidAt = 144, kSnapMetaTreeOidAt = 152;
constexpr int kNextObjIdAt = 176, kNumFilesAt = 184, kNumDirectoriesAt = 192;
constexpr int kNumSymlinksAt = 200, kTotalAllocatedAt = 224, kUuidAt = 240;
constexpr int kLastModTimeAt = 256, kFsFlagsAt = 264, kFormattedByAt = 272, kVolNameAt = 704;
constexpr int kNextDocIdAt = 960, kCloneinfoIdEpochAt = 984, kCloneinfoXidAt = 992;
constexpr int kFextTreeTypeAt = 1040, kReservedTypeAt = 1044;
constexpr uint64_t kCaseInsensitive = 1, kHardlinkMaps = 2, kUnencrypted = 1;
constexpr int kModifiedByAt = 320; // eight entries, newest first
// The key metadata's crypto state, from kMetaCryptoAt.
constexpr int kCryptoMajorAt = 0, kCryptoClassAt = 8, kCryptoOsVersionAt = 12;
constexpr int kCryptoKeyRevisionAt = 16;
// A "formatted by" or "modified by" entry: who, when, and the last xid it wrote.
constexpr int kModifierIdAt = 0, kModifierTimeAt = 32, kModifierXidAt = 40, kModifierIdSize = 32;

// An operating system build such as "21C52" as the crypto state keeps it: the major number in
// the top byte, the letter in the next, the build number in the low 16 bits.
constexpr uint32_t osVersion(uint8_t major, char letter, uint16_t build) {
  return uint32_t(major) << 24 | uint32_t(uint8_t(letter)) << 16 | build;
}
} // namespace apsb

// File-system records: the key starts with the object id (low 60 bits) and the record type.
namespace rec {
constexpr uint64_t kIdMask = 0x0fffffffffffffffull;
constexpr int kTypeShift = 60;
constexpr uint8_t kExtent = 2, kInode = 3, kXattr = 4, kDstreamId = 6, kFileExtent = 8;
constexpr uint8_t kDirRecord = 9;
constexpr uint64_t kRootParent = 1, kRootFolder = 2, kPrivateFolder = 3, kFirstUserId = 16;
} // namespace rec

// Inode value; extended fields follow the fixed part.
namespace inode {
constexpr int kParentAt = 0, kPrivateIdAt = 8, kCreateAt = 16, kModifyAt = 24, kChangeAt = 32;
constexpr int kAccessAt = 40, kFlagsAt = 48, kChildrenAt = 56, kOwnerAt = 72, kGroupAt = 76;
constexpr int kModeAt = 80, kSize = 92;
constexpr uint64_t kHasFinderInfo = 0x100;
constexpr uint8_t kNameField = 4, kDstreamField = 8;
constexpr uint8_t kDoNotCopy = 0x2, kSystemField = 0x20;
constexpr int kDstreamSize = 40; // size, allocated size, crypto id, bytes written, bytes read
constexpr int kDstreamSizeAt = 0, kDstreamAllocatedAt = 8;
} // namespace inode

// A file's data stream id (value: its reference count) and its extents (key: offset in the
// file; value: length and flags, first block, crypto id).
namespace dstream {
constexpr int kRefCountAt = 0, kIdValueSize = 4;
constexpr int kExtentOffsetAt = 8, kExtentKeySize = 16;
constexpr int kExtentLengthAt = 0, kExtentBlockAt = 8, kExtentValueSize = 24;
} // namespace dstream

// Extent-reference tree records: key (first block), value (length and kind, owner, count).
namespace pext {
constexpr int kKeySize = 8;
constexpr int kLengthAt = 0, kOwnerAt = 8, kRefCountAt = 16, kValueSize = 20;
constexpr int kKindShift = 60;
constexpr uint64_t kKindNew = 1;
} // namespace pext

// Directory record: key (header, name length and hash, name), value.
namespace drec {
constexpr int kNameLengthAndHashAt = 8, kNameAt = 12, kHashShift = 10;
constexpr int kFileIdAt = 0, kDateAddedAt = 8, kFlagsAt = 16, kSize = 18;
constexpr uint16_t kFolder = 4, kFile = 8, kSymlink = 10;
constexpr uint32_t kLengthMask = 0x3ff;
} // namespace drec

// Extended attribute: key (header, name length, name), value (flags, length, data).
namespace xattr {
constexpr int kNameLengthAt = 8, kNameAt = 10;
constexpr int kFlagsAt = 0, kLengthAt = 2, kDataAt = 4;
constexpr uint16_t kEmbedded = 2, kFileSystemOwned = 4;
constexpr char kFinderInfo[] = "com.apple.FinderInfo";
constexpr char kSymlink[] = "com.apple.fs.symlink";
constexpr char kPurgeableDrecsFixed[] = "purgeable-drecs-fixed"; // on the root folder
constexpr int kFinderInfoSize = 32, kFinderFlagsAt = 8;          // big-endian, as on HFS+
} // namespace xattr

constexpr uint64_t kSecondsFrom1904To1970 = 2082844800u;

} // namespace diskimage::apfs
