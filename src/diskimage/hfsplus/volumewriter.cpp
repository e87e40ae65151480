#include "diskimage/hfsplus/volumewriter.h"

#include "diskimage/hfsplus/btreewriter.h"
#include "diskimage/hfsplus/catalogrecords.h"
#include "diskimage/hfsplus/format.h"
#include "diskimage/hfsplus/names.h"
#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"
#include "diskimage/volume/contentcopy.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diskimage::hfsplus {

namespace {

using Kind = SourceEntry::Kind;

uint32_t localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return volume::hfsDate(int64_t(now) + local.tm_gmtoff);
}

int64_t unixTime(uint32_t hfsDate) {
  return int64_t(hfsDate) - int64_t(kSecondsFrom1904To1970);
}

uint32_t blocksFor(uint64_t bytes) {
  return uint32_t((bytes + kBlockSize - 1) / kBlockSize);
}

// One entry of the volume, flattened from the tree in catalog order.
struct Item {
  SourceEntry *entry;
  uint32_t parent;
  std::u16string name;
  uint32_t startBlock = 0;
  uint32_t blocks = 0;
  bool kept = false; // its blocks already hold its bytes
};

class Writer {
public:
  Writer(SourceEntry &root, VolumeOptions options, BlockDevice &device,
         const ExistingVolume *existing, const std::function<void()> &beforeWriting)
      : mRoot(root), mOptions(std::move(options)), mDevice(device), mExisting(existing),
        mBeforeWriting(beforeWriting) {}

  std::optional<uint32_t> run();

private:
  void collect(SourceEntry &folder, const std::string &where);
  void addPrivateFolders();
  bool isPrivateFolder(const SourceEntry &e) const {
    return &e == &mPrivateFolders[0] || &e == &mPrivateFolders[1];
  }
  CatalogAttributes attributesOf(const SourceEntry &e) const;
  std::vector<BTreeRecord> catalogRecords() const;
  bool placeInExisting(std::vector<uint8_t> &bitmap);
  void writeHeader(uint64_t at, uint32_t totalBlocks, uint32_t freeBlocks, uint32_t dataEnd);
  void writeLink(const Item &item);
  void writeTree(const std::vector<BTreeRecord> &records, const BTreeSpec &spec,
                 uint32_t startBlock, uint32_t blocks);

  SourceEntry &mRoot;
  VolumeOptions mOptions;
  BlockDevice &mDevice;
  const ExistingVolume *mExisting;
  const std::function<void()> &mBeforeWriting;
  std::u16string mVolumeName;
  std::vector<Item> mItems; // everything but the root, children sorted within each folder
  SourceEntry mPrivateFolders[2];
  uint32_t mNextCnid = kFirstUserId;
  uint32_t mFiles = 0, mFolders = 0;
  uint32_t mCreateDate = 0;
  uint32_t mCatalogStart = 0, mCatalogBlocks = 0, mBitmapStart = 1, mBitmapBlocks = 0;
  uint32_t mExtentsStart = 0, mAttributesStart = 0;
  uint8_t mVolumeId[8] = {};
};

void Writer::collect(SourceEntry &folder, const std::string &where) {
  const uint32_t parent = folder.cnid;
  std::vector<std::pair<std::u16string, SourceEntry *>> children;
  for (SourceEntry &child : folder.children)
    children.emplace_back(catalogName(child.name), &child);
  if (&folder == &mRoot) {
    children.emplace_back(kPrivateFilesName, &mPrivateFolders[0]);
    children.emplace_back(kPrivateFoldersName, &mPrivateFolders[1]);
  }
  std::sort(children.begin(), children.end(),
            [](const auto &a, const auto &b) { return compareNames(a.first, b.first) < 0; });
  for (size_t i = 1; i < children.size(); ++i)
    if (compareNames(children[i - 1].first, children[i].first) == 0)
      throw Error("two names in " + (where.empty() ? std::string("the volume's root") : where) +
                  " are the same to HFS+ (which ignores case and composition): \"" +
                  children[i - 1].second->name + "\" and \"" + children[i].second->name + "\"");
  for (auto &[name, child] : children) {
    mItems.push_back({child, parent, name});
    if (child->kind == Kind::Folder) {
      ++mFolders;
      collect(*child, where.empty() ? child->name : where + "/" + child->name);
    } else {
      ++mFiles;
    }
  }
}

// The two private folders take ids 16 and 17, as on a new volume a Mac has mounted, unless
// entries of the tree (from a volume that had none) hold those already; then the next free ones.
void Writer::addPrivateFolders() {
  std::set<uint32_t> taken;
  std::vector<const SourceEntry *> pending{&mRoot};
  while (!pending.empty()) {
    const SourceEntry *e = pending.back();
    pending.pop_back();
    taken.insert(e->cnid);
    for (const SourceEntry &child : e->children)
      pending.push_back(&child);
  }
  const uint16_t modes[2] = {kPrivateFilesMode, kPrivateFoldersMode};
  for (int k = 0; k < 2; ++k) {
    SourceEntry &folder = mPrivateFolders[k];
    folder.kind = Kind::Folder;
    folder.mode = modes[k];
    folder.cnid = taken.count(kFirstUserId + k) ? mNextCnid++ : kFirstUserId + k;
    folder.createDate = mRoot.createDate;
    folder.modified = folder.changed = folder.accessed = unixTime(mRoot.createDate);
  }
}

CatalogAttributes Writer::attributesOf(const SourceEntry &e) const {
  CatalogAttributes a;
  a.cnid = e.cnid;
  a.createDate = e.createDate;
  a.contentModDate = volume::hfsDate(e.modified);
  a.attributeModDate = volume::hfsDate(e.changed);
  a.accessDate = volume::hfsDate(e.accessed);
  a.finderFlags = e.finderFlags;
  const uint16_t type = e.kind == Kind::Folder ? 0040000 : e.kind == Kind::File ? 0100000 : 0120000;
  a.mode = uint16_t(type | (e.mode & 07777));
  if (isPrivateFolder(e)) {
    a.flags = catalog::kHasFolderCount;
    a.ownerFlags = catalog::kOwnerImmutable;
    a.linkCount = 1;
    a.finderFlags = kIsInvisible | kNameLocked;
    a.locationV = a.locationH = kPrivateFolderLocation;
    return a;
  }
  a.owner = kMacUserId;
  a.group = kStaffGroupId;
  if (e.cnid == kRootFolderId) {
    a.textEncoding = kTextEncodingMacUnicode;
    return a;
  }
  a.linkCount = 1;
  // Entries count as added to their folder when they were created, as the Finder records it
  // for files and folders (not for links).
  if (e.kind != Kind::Symlink && e.createDate > kSecondsFrom1904To1970)
    a.dateAdded = e.createDate - kSecondsFrom1904To1970;
  return a;
}

std::vector<BTreeRecord> Writer::catalogRecords() const {
  // Per parent: its thread first (empty name sorts first), then the children in name order.
  std::map<uint32_t, std::vector<BTreeRecord>> byParent;
  byParent[kRootParentId].push_back(
      {catalogKey(kRootParentId, mVolumeName),
       folderRecord(attributesOf(mRoot),
                    uint32_t(mRoot.children.size() + std::size(mPrivateFolders)))});
  byParent[kRootFolderId].push_back(
      {catalogKey(kRootFolderId, u""), threadRecord(true, kRootParentId, mVolumeName)});
  for (const Item &item : mItems) {
    const SourceEntry &e = *item.entry;
    const bool folder = e.kind == Kind::Folder;
    std::vector<uint8_t> record;
    if (folder)
      record = folderRecord(attributesOf(e), uint32_t(e.children.size()));
    else if (e.kind == Kind::Symlink)
      record = fileRecord(attributesOf(e), kSymlinkType, kSymlinkCreator, e.size, item.startBlock,
                          item.blocks);
    else
      record =
          fileRecord(attributesOf(e), 0, 0, e.size, item.blocks ? item.startBlock : 0, item.blocks);
    byParent[item.parent].push_back({catalogKey(item.parent, item.name), std::move(record)});
    byParent[e.cnid].insert(
        byParent[e.cnid].begin(),
        {catalogKey(e.cnid, u""), threadRecord(folder, item.parent, item.name)});
  }
  std::vector<BTreeRecord> records;
  for (auto &[parent, list] : byParent)
    for (BTreeRecord &r : list)
      records.push_back(std::move(r));
  return records;
}

void Writer::writeTree(const std::vector<BTreeRecord> &records, const BTreeSpec &spec,
                       uint32_t startBlock, uint32_t blocks) {
  uint64_t at = uint64_t(startBlock) * kBlockSize;
  writeBTree(records, spec, uint32_t(uint64_t(blocks) * kBlockSize / spec.nodeSize),
             [&](const uint8_t *node) {
               mDevice.writeAt(at, node, spec.nodeSize);
               at += spec.nodeSize;
             });
}

void Writer::writeLink(const Item &item) {
  const std::string &target = item.entry->linkTarget;
  const uint64_t at = uint64_t(item.startBlock) * kBlockSize;
  std::vector<uint8_t> block(uint64_t(item.blocks) * kBlockSize, 0);
  std::copy(target.begin(), target.end(), block.begin());
  mDevice.writeAt(at, block.data(), block.size());
}

void Writer::writeHeader(uint64_t at, uint32_t totalBlocks, uint32_t freeBlocks, uint32_t dataEnd) {
  uint8_t h[kHeaderSize] = {};
  storeBE16(h + vh::kSignatureAt, kSignature);
  storeBE16(h + vh::kVersionAt, kVersion);
  storeBE32(h + vh::kAttributesAt, vh::kAttrUnmounted | vh::kAttrUnusedNodesZeroed);
  storeBE32(h + vh::kLastMountedAt, vh::kLastMountedVersion);
  const uint32_t now = volume::hfsDate(std::time(nullptr));
  storeBE32(h + vh::kCreateDateAt, mCreateDate);
  storeBE32(h + vh::kModifyDateAt, now);
  storeBE32(h + vh::kCheckedDateAt, now);
  storeBE32(h + vh::kFileCountAt, mFiles);
  storeBE32(h + vh::kFolderCountAt, mFolders);
  storeBE32(h + vh::kBlockSizeAt, kBlockSize);
  storeBE32(h + vh::kTotalBlocksAt, totalBlocks);
  storeBE32(h + vh::kFreeBlocksAt, freeBlocks);
  storeBE32(h + vh::kNextAllocationAt, dataEnd);
  storeBE32(h + vh::kRsrcClumpAt, 65536);
  storeBE32(h + vh::kDataClumpAt, 65536);
  storeBE32(h + vh::kNextCatalogIdAt, mNextCnid);
  storeBE32(h + vh::kWriteCountAt, 1);
  storeBE64(h + vh::kEncodingsAt, 1); // MacRoman
  std::copy(mVolumeId, mVolumeId + 8, h + vh::kFinderInfoAt + 24);
  const uint32_t e = mOptions.extentsClumpBlocks, a = mOptions.attributesClumpBlocks;
  storeFork(h + vh::kAllocationFileAt, uint64_t(mBitmapBlocks) * kBlockSize,
            mBitmapBlocks * kBlockSize, mBitmapStart, mBitmapBlocks);
  storeFork(h + vh::kExtentsFileAt, uint64_t(e) * kBlockSize, e * kBlockSize, mExtentsStart, e);
  storeFork(h + vh::kCatalogFileAt, uint64_t(mCatalogBlocks) * kBlockSize,
            mOptions.catalogClumpBlocks * kBlockSize, mCatalogStart, mCatalogBlocks);
  storeFork(h + vh::kAttributesFileAt, uint64_t(a) * kBlockSize, a * kBlockSize, mAttributesStart,
            a);
  mDevice.writeAt(at, h, sizeof h);
}

BTreeSpec catalogSpec(uint32_t clumpBlocks) {
  return {uint16_t(kBlockSize), uint16_t(catalog::kMaxKeyLength),
          btree::kBigKeys | btree::kVariableIndexKeys, btree::kCaseFolding,
          clumpBlocks * kBlockSize};
}

bool isSet(const std::vector<uint8_t> &bitmap, uint64_t block) {
  return (bitmap[block / 8] & (0x80 >> (block % 8))) != 0;
}

void markRun(std::vector<uint8_t> &bitmap, uint64_t start, uint64_t count) {
  for (uint64_t b = start; b < start + count; ++b)
    bitmap[b / 8] |= uint8_t(0x80 >> (b % 8));
}

// Lays the volume out over the one that `mExisting` describes: kept files stay where they
// are, and everything new, the bitmap too, goes only into blocks that the old volume leaves
// free, so it stays whole until the primary header switches to the new one. False when that
// does not fit.
bool Writer::placeInExisting(std::vector<uint8_t> &bitmap) {
  const VolumeLayout &old = mExisting->layout;
  const uint32_t totalBlocks = uint32_t(mOptions.size / kBlockSize);
  if (old.totalBlocks != totalBlocks || old.bitmapBlocks != mBitmapBlocks ||
      old.bitmap.size() < (uint64_t(totalBlocks) + 7) / 8)
    return false;
  mExtentsStart = old.extentsStart;
  mAttributesStart = old.attributesStart;
  markRun(bitmap, 0, 1);
  markRun(bitmap, mExtentsStart, mOptions.extentsClumpBlocks);
  markRun(bitmap, mAttributesStart, mOptions.attributesClumpBlocks);
  markRun(bitmap, totalBlocks - 1, 1);
  for (Item &item : mItems) {
    const auto kept = mExisting->keptFiles.find(item.entry->cnid);
    if (item.entry->kind != Kind::File || kept == mExisting->keptFiles.end() ||
        kept->second.second != item.blocks || item.blocks == 0)
      continue;
    item.startBlock = kept->second.first;
    item.kept = true;
    markRun(bitmap, item.startBlock, item.blocks);
  }
  uint64_t cursor = 0;
  auto allocate = [&](uint32_t count, uint32_t &start) {
    for (uint64_t run = 0; count > 0 && cursor < totalBlocks; ++cursor) {
      if (isSet(old.bitmap, cursor) || isSet(bitmap, cursor)) {
        run = 0;
        continue;
      }
      if (++run == count) {
        start = uint32_t(cursor + 1 - count);
        markRun(bitmap, start, count);
        ++cursor;
        return true;
      }
    }
    return count == 0;
  };
  if (!allocate(mCatalogBlocks, mCatalogStart) || !allocate(mBitmapBlocks, mBitmapStart))
    return false;
  for (Item &item : mItems)
    if (item.entry->kind != Kind::Folder && !item.kept && !allocate(item.blocks, item.startBlock))
      return false;
  return true;
}

std::optional<uint32_t> Writer::run() {
  mVolumeName = catalogName(mOptions.volumeName);
  if (mVolumeName.empty())
    throw Error("the volume name is empty");
  const uint64_t blockCount = mOptions.size / kBlockSize;
  if (blockCount < 128 || blockCount > 0xFFFFFFFFu)
    throw Error("a volume of " + std::to_string(mOptions.size) + " bytes cannot be made");
  const uint32_t totalBlocks = uint32_t(blockCount);
  if (mExisting) { // its special files stay as large as they are
    mOptions.extentsClumpBlocks = mExisting->layout.extentsBlocks;
    mOptions.attributesClumpBlocks = mExisting->layout.attributesBlocks;
  }
  const uint32_t c = std::max(1u, mOptions.catalogClumpBlocks);
  const uint32_t e = std::max(1u, mOptions.extentsClumpBlocks);
  const uint32_t a =
      std::max(2u, mOptions.attributesClumpBlocks + mOptions.attributesClumpBlocks % 2);
  mOptions.extentsClumpBlocks = e;
  mOptions.attributesClumpBlocks = a;
  mOptions.catalogClumpBlocks = c;

  mCreateDate = mOptions.createDate ? mOptions.createDate : localNow();
  if (::getrandom(mVolumeId, sizeof mVolumeId, 0) != ssize_t(sizeof mVolumeId))
    throw Error("no random bytes for the volume id");
  mNextCnid =
      volume::assignIds(mRoot, std::max(mOptions.nextCnid, kFirstUserId + 2)); // after 16, 17
  addPrivateFolders();
  collect(mRoot, "");
  for (Item &item : mItems)
    if (item.entry->kind != Kind::Folder)
      item.blocks = blocksFor(item.entry->size);

  mBitmapBlocks = blocksFor((uint64_t(totalBlocks) + 7) / 8);
  const BTreeSpec catalog = catalogSpec(c);
  const uint32_t nodes = btreeNodesNeeded(catalogRecords(), catalog);
  mCatalogBlocks = (nodes + c - 1) / c * c;
  std::vector<uint8_t> bitmap(size_t(mBitmapBlocks) * kBlockSize, 0);
  if (!mExisting) {
    // Header, bitmap, extents, catalog, attributes, then the forks one after another.
    mExtentsStart = 1 + mBitmapBlocks;
    mCatalogStart = mExtentsStart + e;
    mAttributesStart = mCatalogStart + mCatalogBlocks;
    uint64_t dataEnd = mAttributesStart + a;
    for (Item &item : mItems) {
      if (item.entry->kind == Kind::Folder)
        continue;
      item.startBlock = uint32_t(std::min<uint64_t>(dataEnd, 0xFFFFFFFFu));
      dataEnd += item.blocks;
    }
    const uint64_t reserve = blocksFor(mOptions.reserveBytes);
    if (dataEnd + reserve + 1 > totalBlocks) {
      const uint64_t needMB = ((dataEnd + reserve + 1) * kBlockSize + (1 << 20) - 1) >> 20;
      throw Error("the contents need " + std::to_string(needMB) + " MB but the volume holds only " +
                  std::to_string(mOptions.size >> 20) + " MB");
    }
    markRun(bitmap, 0, dataEnd);
    markRun(bitmap, totalBlocks - 1, 1);
  } else if (!placeInExisting(bitmap)) {
    return std::nullopt; // nothing was written
  }
  uint32_t usedBlocks = 0, nextAllocation = 0;
  for (uint32_t b = 0; b + 1 < totalBlocks; ++b)
    if (isSet(bitmap, b)) {
      ++usedBlocks;
      nextAllocation = b + 1;
    }

  if (mBeforeWriting)
    mBeforeWriting();
  const uint64_t alternateAt = uint64_t(totalBlocks) * kBlockSize - kHeaderOffset;
  if (mExisting) {
    // An update that stopped between the two headers left the alternate one behind; it comes
    // level first, as the blocks of the volume it still describes may now be reused.
    uint8_t primary[kHeaderSize], alternate[kHeaderSize];
    mDevice.readAt(kHeaderOffset, primary, sizeof primary);
    mDevice.readAt(alternateAt, alternate, sizeof alternate);
    if (!std::equal(primary, primary + kHeaderSize, alternate))
      mDevice.writeAt(alternateAt, primary, sizeof primary);
  }
  // Contents, catalog and bitmap first, in blocks the old volume leaves free; then the primary
  // header, whose one sector makes them the volume; then its copy. An existing volume keeps its
  // extents and attributes files, which stay empty.
  std::vector<volume::ContentCopy> copies;
  for (const Item &item : mItems) {
    const uint64_t at = uint64_t(item.startBlock) * kBlockSize;
    if (item.entry->kind == Kind::File && !item.kept)
      copies.push_back({item.entry, at, at + uint64_t(item.blocks) * kBlockSize});
    else if (item.entry->kind == Kind::Symlink)
      writeLink(item);
  }
  volume::copyContents(copies, mDevice);
  if (!mExisting) {
    writeTree({}, {uint16_t(kBlockSize), 10, btree::kBigKeys, 0, e * kBlockSize}, mExtentsStart, e);
    writeTree({}, {8192, 266, btree::kBigKeys | btree::kVariableIndexKeys, 0, a * kBlockSize},
              mAttributesStart, a);
    const std::vector<uint8_t> zeros(1024, 0);
    mDevice.writeAt(0, zeros.data(), zeros.size());
  }
  writeTree(catalogRecords(), catalog, mCatalogStart, mCatalogBlocks);
  mDevice.writeAt(uint64_t(mBitmapStart) * kBlockSize, bitmap.data(), bitmap.size());
  const uint32_t freeBlocks = totalBlocks - usedBlocks - 1;
  writeHeader(kHeaderOffset, totalBlocks, freeBlocks, nextAllocation);
  writeHeader(alternateAt, totalBlocks, freeBlocks, nextAllocation);
  return mNextCnid;
}

} // namespace

uint32_t writeVolume(SourceEntry &root, const VolumeOptions &options, BlockDevice &device) {
  return *Writer(root, options, device, nullptr, {}).run();
}

std::optional<uint32_t> updateVolume(SourceEntry &root, const VolumeOptions &options,
                                     const ExistingVolume &existing, BlockDevice &device,
                                     const std::function<void()> &beforeWriting) {
  return Writer(root, options, device, &existing, beforeWriting).run();
}

} // namespace diskimage::hfsplus
