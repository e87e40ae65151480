#include "diskimage/hfsplus/catalogrecords.h"

#include "diskimage/hfsplus/format.h"
#include "diskimage/io/endian.h"

namespace diskimage::hfsplus {

namespace {

void storeName(uint8_t *at, const std::u16string &name) {
  storeBE16(at, uint16_t(name.size()));
  for (size_t i = 0; i < name.size(); ++i)
    storeBE16(at + 2 + 2 * i, name[i]);
}

void storeCommon(uint8_t *r, int16_t type, uint16_t flags, const CatalogAttributes &a) {
  using namespace catalog;
  storeBE16(r + kTypeAt, uint16_t(type));
  flags |= a.flags;
  storeBE16(r + kFlagsAt, a.dateAdded ? uint16_t(flags | kHasDateAdded) : flags);
  storeBE32(r + kDateAddedAt, a.dateAdded);
  storeBE32(r + kIdAt, a.cnid);
  storeBE32(r + kCreateDateAt, a.createDate);
  storeBE32(r + kContentModDateAt, a.contentModDate);
  storeBE32(r + kAttributeModDateAt, a.attributeModDate);
  storeBE32(r + kAccessDateAt, a.accessDate);
  storeBE32(r + kOwnerAt, a.owner);
  storeBE32(r + kGroupAt, a.group);
  r[kOwnerFlagsAt] = a.ownerFlags;
  storeBE16(r + kModeAt, a.mode);
  storeBE32(r + kSpecialAt, a.linkCount);
  storeBE16(r + kFinderLocationAt, uint16_t(a.locationV));
  storeBE16(r + kFinderLocationAt + 2, uint16_t(a.locationH));
  storeBE32(r + kTextEncodingAt, a.textEncoding);
}

} // namespace

std::vector<uint8_t> catalogKey(uint32_t parent, const std::u16string &name) {
  std::vector<uint8_t> key(8 + 2 * name.size());
  storeBE16(key.data(), uint16_t(key.size() - 2));
  storeBE32(key.data() + 2, parent);
  storeName(key.data() + 6, name);
  return key;
}

std::vector<uint8_t> folderRecord(const CatalogAttributes &attributes, uint32_t valence) {
  std::vector<uint8_t> r(catalog::kFolderRecordSize, 0);
  storeCommon(r.data(), catalog::kFolderRecord, 0, attributes);
  storeBE32(r.data() + catalog::kValenceAt, valence);
  storeBE16(r.data() + catalog::kFolderFinderFlagsAt, attributes.finderFlags);
  return r;
}

std::vector<uint8_t> fileRecord(const CatalogAttributes &attributes, uint32_t fileType,
                                uint32_t creator, uint64_t size, uint32_t startBlock,
                                uint32_t blocks) {
  std::vector<uint8_t> r(catalog::kFileRecordSize, 0);
  storeCommon(r.data(), catalog::kFileRecord, catalog::kThreadExists, attributes);
  storeBE32(r.data() + catalog::kFileTypeAt, fileType);
  storeBE32(r.data() + catalog::kFileCreatorAt, creator);
  storeBE16(r.data() + catalog::kFileFinderFlagsAt, attributes.finderFlags);
  storeFork(r.data() + catalog::kDataForkAt, size, 0, startBlock, blocks);
  return r;
}

std::vector<uint8_t> threadRecord(bool folder, uint32_t parent, const std::u16string &name) {
  std::vector<uint8_t> r(10 + 2 * name.size(), 0);
  storeBE16(r.data(), uint16_t(folder ? catalog::kFolderThread : catalog::kFileThread));
  storeBE32(r.data() + 4, parent);
  storeName(r.data() + 8, name);
  return r;
}

void storeFork(uint8_t *at, uint64_t logicalSize, uint32_t clumpSize, uint32_t startBlock,
               uint32_t blocks) {
  storeBE64(at + fork::kLogicalSizeAt, logicalSize);
  storeBE32(at + fork::kClumpSizeAt, clumpSize);
  storeBE32(at + fork::kTotalBlocksAt, blocks);
  if (blocks > 0) {
    storeBE32(at + fork::kExtentsAt, startBlock);
    storeBE32(at + fork::kExtentsAt + 4, blocks);
  }
}

} // namespace diskimage::hfsplus
