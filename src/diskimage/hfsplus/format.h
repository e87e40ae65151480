#pragma once

#include <cstdint>
#include <string_view>

// HFS Plus on-disk layout (Apple TN1150), all fields big-endian. Offsets are into the structure
// named by the namespace.
namespace diskimage::hfsplus {

constexpr uint32_t kBlockSize = 4096;
constexpr uint64_t kHeaderOffset = 1024; // the copy sits 1024 bytes before the volume's end
constexpr uint32_t kHeaderSize = 512;
constexpr uint16_t kSignature = 0x482B;  // 'H+'
constexpr uint16_t kSignatureX = 0x4858; // 'HX', case-sensitive variant
constexpr uint16_t kVersion = 4;
constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;

// Reserved catalog node ids.
constexpr uint32_t kRootParentId = 1;
constexpr uint32_t kRootFolderId = 2;
constexpr uint32_t kExtentsFileId = 3;
constexpr uint32_t kCatalogFileId = 4;
constexpr uint32_t kFirstUserId = 16;

// The two folders a Mac keeps in the root of a volume it has mounted, for the files and the
// folders that hard links share: 16 and 17 on a new volume, never shown by the Finder. Both
// are owned by root, immutable, invisible and name-locked, and dated with the root folder.
constexpr std::u16string_view kPrivateFilesName{u"\0\0\0\0HFS+ Private Data", 21};
constexpr std::u16string_view kPrivateFoldersName = u".HFS+ Private Directory Data\r";
constexpr uint16_t kPrivateFilesMode = 0040000;    // d---------
constexpr uint16_t kPrivateFoldersMode = 0041555;  // dr-xr-xr-t
constexpr int16_t kPrivateFolderLocation = 0x4000; // the icon's place, both coordinates

// A volume made on a Mac belongs to its user: the first account (501) in group staff (20).
constexpr uint32_t kMacUserId = 501, kStaffGroupId = 20;
constexpr uint32_t kTextEncodingMacUnicode = 126; // a Mac-made volume's root folder has it

// Volume header.
namespace vh {
constexpr int kSignatureAt = 0, kVersionAt = 2, kAttributesAt = 4, kLastMountedAt = 8;
constexpr int kJournalInfoBlockAt = 12, kCreateDateAt = 16, kModifyDateAt = 20;
constexpr int kBackupDateAt = 24, kCheckedDateAt = 28, kFileCountAt = 32, kFolderCountAt = 36;
constexpr int kBlockSizeAt = 40, kTotalBlocksAt = 44, kFreeBlocksAt = 48;
constexpr int kNextAllocationAt = 52, kRsrcClumpAt = 56, kDataClumpAt = 60;
constexpr int kNextCatalogIdAt = 64, kWriteCountAt = 68, kEncodingsAt = 72, kFinderInfoAt = 80;
constexpr int kAllocationFileAt = 112, kExtentsFileAt = 192, kCatalogFileAt = 272;
constexpr int kAttributesFileAt = 352, kStartupFileAt = 432;
constexpr uint32_t kAttrUnmounted = 0x00000100;
constexpr uint32_t kAttrJournaled = 0x00002000;
constexpr uint32_t kAttrUnusedNodesZeroed = 0x80000000;
constexpr uint32_t kLastMountedVersion = 0x31302E30; // '10.0': not journaled
} // namespace vh

// Fork data: logical size, clump size, block count, then 8 extents {start, count}.
namespace fork {
constexpr int kLogicalSizeAt = 0, kClumpSizeAt = 8, kTotalBlocksAt = 12, kExtentsAt = 16;
constexpr uint32_t kSize = 80;
constexpr int kExtentCount = 8;
} // namespace fork

// B-tree node descriptor and header record.
namespace btree {
constexpr uint32_t kDescriptorSize = 14;
constexpr int kFLinkAt = 0, kBLinkAt = 4, kKindAt = 8, kHeightAt = 9, kNumRecordsAt = 10;
constexpr int8_t kLeafNode = -1, kIndexNode = 0, kHeaderNode = 1, kMapNode = 2;
// Header record, right after the descriptor of node 0.
constexpr uint32_t kHeaderRecordSize = 106;
constexpr uint32_t kUserRecordSize = 128;
constexpr int kTreeDepthAt = 0, kRootNodeAt = 2, kLeafRecordsAt = 6, kFirstLeafAt = 10;
constexpr int kLastLeafAt = 14, kNodeSizeAt = 18, kMaxKeyLengthAt = 20, kTotalNodesAt = 22;
constexpr int kFreeNodesAt = 26, kClumpSizeAt = 32, kBtreeTypeAt = 36;
constexpr int kKeyCompareTypeAt = 37, kAttributesAt = 38;
constexpr uint32_t kBigKeys = 0x2, kVariableIndexKeys = 0x4;
constexpr uint8_t kCaseFolding = 0xCF;
} // namespace btree

// Catalog records.
namespace catalog {
constexpr int16_t kFolderRecord = 1, kFileRecord = 2, kFolderThread = 3, kFileThread = 4;
constexpr uint32_t kMaxKeyLength = 516;
constexpr uint32_t kFolderRecordSize = 88;
constexpr uint32_t kFileRecordSize = 248;
constexpr uint16_t kThreadExists = 0x0002;
constexpr uint16_t kHasFolderCount = 0x0010;
constexpr uint16_t kHasDateAdded = 0x0080; // the extended Finder info holds the date added
// Shared by folder and file records.
constexpr int kTypeAt = 0, kFlagsAt = 2, kValenceAt = 4, kIdAt = 8, kCreateDateAt = 12;
constexpr int kContentModDateAt = 16, kAttributeModDateAt = 20, kAccessDateAt = 24;
constexpr int kBackupDateAt = 28, kOwnerAt = 32, kGroupAt = 36, kAdminFlagsAt = 40;
constexpr int kOwnerFlagsAt = 41, kModeAt = 42, kSpecialAt = 44; // special: the link count
constexpr int kUserInfoAt = 48; // file: type, creator, finder flags; folder: rect, flags
constexpr int kFinderInfoAt = 64;
constexpr int kDateAddedAt = kFinderInfoAt + 4; // u32, Unix seconds (GMT)
constexpr int kTextEncodingAt = 80;
constexpr int kFileTypeAt = 48, kFileCreatorAt = 52, kFileFinderFlagsAt = 56;
constexpr int kFolderFinderFlagsAt = 56;
constexpr int kFinderLocationAt = 58;     // the icon's place in its folder: v, h
constexpr uint8_t kOwnerImmutable = 0x02; // BSD owner flag
constexpr int kDataForkAt = 88, kResourceForkAt = 168;
} // namespace catalog

// Finder flags.
constexpr uint16_t kHasCustomIcon = 0x0400;
constexpr uint16_t kNameLocked = 0x1000;
constexpr uint16_t kIsInvisible = 0x4000;

constexpr uint32_t fourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}
constexpr uint32_t kSymlinkType = fourCC("slnk");
constexpr uint32_t kSymlinkCreator = fourCC("rhap");

} // namespace diskimage::hfsplus
