#include "diskimage/hfsplus/volumereader.h"

#include "diskimage/hfsplus/format.h"
#include "diskimage/hfsplus/names.h"
#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace diskimage::hfsplus {

namespace {

[[noreturn]] void damaged(const std::string &why) {
  throw Error("damaged HFS+ volume: " + why);
}

int64_t unixTime(uint32_t hfsDate) {
  return hfsDate == 0 ? 0 : int64_t(hfsDate) - int64_t(kSecondsFrom1904To1970);
}

std::u16string readName(const uint8_t *at, size_t available) {
  if (available < 2)
    damaged("a catalog name is cut short");
  const uint16_t length = loadBE16(at);
  if (length > kMaxNameLength || 2 + 2 * size_t(length) > available)
    damaged("a catalog name is too long");
  std::u16string name(length, u'\0');
  for (size_t i = 0; i < length; ++i)
    name[i] = char16_t(loadBE16(at + 2 + 2 * i));
  return name;
}

// Refuses a name that has no form on this host that could be written back.
void checkName(const std::u16string &name) {
  const size_t length = name.size();
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = name[i];
    if (c == 0)
      damaged("a catalog name holds a NUL character");
    const bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
    if (low || (high && (i + 1 == length || name[i + 1] < 0xDC00 || name[i + 1] >= 0xE000)))
      damaged("a catalog name holds an unpaired UTF-16 surrogate");
    if (high)
      ++i;
  }
}

} // namespace

VolumeReader::VolumeReader(const BlockDevice &device, uint64_t offset)
    : mDevice(device), mOffset(offset) {
  if (device.size() < offset + kHeaderOffset + kHeaderSize)
    throw Error("not an HFS+ volume (too small)");
  uint8_t h[kHeaderSize];
  device.readAt(offset + kHeaderOffset, h, sizeof h);
  const uint16_t signature = loadBE16(h + vh::kSignatureAt);
  if (signature != kSignature && signature != kSignatureX)
    throw Error("not an HFS+ volume (no volume header)");
  mInfo.blockSize = loadBE32(h + vh::kBlockSizeAt);
  mTotalBlocks = loadBE32(h + vh::kTotalBlocksAt);
  if (mInfo.blockSize < 512 || mInfo.blockSize > (1u << 20) ||
      (mInfo.blockSize & (mInfo.blockSize - 1)) != 0)
    damaged("bad block size");
  mInfo.size = uint64_t(mTotalBlocks) * mInfo.blockSize;
  if (mInfo.size > device.size() - offset)
    damaged("the volume is larger than its image (truncated?)");
  mInfo.createDate = loadBE32(h + vh::kCreateDateAt);
  mInfo.nextCnid = loadBE32(h + vh::kNextCatalogIdAt);
  mCatalog = parseWholeFork(h + vh::kCatalogFileAt, "catalog");
  std::copy(h, h + sizeof mHeader, mHeader);
  readCatalog();
  checkLinks();
  checkBlocks();
}

std::optional<std::pair<uint32_t, uint32_t>> VolumeReader::fileRun(uint32_t cnid) const {
  const Fork &f = forkOf(cnid);
  if (f.extents.size() != 1)
    return std::nullopt;
  return std::make_pair(f.extents[0].start, f.extents[0].count);
}

VolumeLayout VolumeReader::layout() const {
  VolumeLayout l;
  l.totalBlocks = mTotalBlocks;
  l.journaled = (loadBE32(mHeader + vh::kAttributesAt) & vh::kAttrJournaled) != 0;
  const Fork bitmap = parseFork(mHeader + vh::kAllocationFileAt, "allocation file");
  const Fork extents = parseFork(mHeader + vh::kExtentsFileAt, "extents file");
  const Fork attributes = parseFork(mHeader + vh::kAttributesFileAt, "attributes file");
  l.contiguous = bitmap.whole && bitmap.extents.size() == 1 && extents.whole &&
                 extents.extents.size() == 1 && attributes.whole && attributes.extents.size() == 1;
  if (!l.contiguous)
    return l;
  l.bitmapBlocks = bitmap.extents[0].count;
  l.extentsStart = extents.extents[0].start;
  l.extentsBlocks = extents.extents[0].count;
  l.attributesStart = attributes.extents[0].start;
  l.attributesBlocks = attributes.extents[0].count;
  l.bitmap.resize(size_t(std::min<uint64_t>(bitmap.size, (uint64_t(mTotalBlocks) + 7) / 8)));
  readFork(bitmap, 0, l.bitmap.data(), l.bitmap.size());
  // Blocks any fork uses count as used even where a damaged bitmap says otherwise.
  auto mark = [&](const Fork &f) {
    for (const Extent &e : f.extents)
      for (uint64_t b = e.start; b < uint64_t(e.start) + e.count && b / 8 < l.bitmap.size(); ++b)
        l.bitmap[size_t(b / 8)] |= uint8_t(0x80 >> (b % 8));
  };
  for (const Fork *f : {&bitmap, &extents, &attributes, &mCatalog})
    mark(*f);
  for (const auto *forks : {&mForks, &mResourceForks})
    for (const auto &[cnid, f] : *forks)
      mark(f);
  for (const Fork &f : mHiddenForks)
    mark(f);
  return l;
}

VolumeReader::Fork VolumeReader::parseFork(const uint8_t *at, const std::string &what) const {
  Fork f;
  f.size = loadBE64(at + fork::kLogicalSizeAt);
  const uint32_t totalBlocks = loadBE32(at + fork::kTotalBlocksAt);
  uint64_t blocks = 0;
  for (int i = 0; i < fork::kExtentCount && blocks < totalBlocks; ++i) {
    const Extent e{loadBE32(at + fork::kExtentsAt + 8 * i),
                   loadBE32(at + fork::kExtentsAt + 8 * i + 4)};
    if (e.count == 0)
      break;
    if (uint64_t(e.start) + e.count > mTotalBlocks)
      damaged("the " + what + " lies outside the volume");
    f.extents.push_back(e);
    blocks += e.count;
  }
  f.whole = blocks >= totalBlocks;
  if (f.size > uint64_t(totalBlocks) * mInfo.blockSize || blocks > totalBlocks)
    damaged("the " + what + " is larger than its blocks");
  return f;
}

VolumeReader::Fork VolumeReader::parseWholeFork(const uint8_t *at, const std::string &what) const {
  Fork f = parseFork(at, what);
  if (!f.whole)
    throw Error("unsupported HFS+ volume: the " + what + " is fragmented beyond 8 extents");
  return f;
}

template <typename Piece>
void VolumeReader::forEachRun(const Fork &f, uint64_t offset, uint64_t length, Piece piece) const {
  if (offset > f.size || length > f.size - offset)
    damaged("read past the end of a file");
  uint64_t extentStart = 0;
  for (const Extent &e : f.extents) {
    const uint64_t extentBytes = uint64_t(e.count) * mInfo.blockSize;
    if (length > 0 && offset < extentStart + extentBytes) {
      const uint64_t within = offset - extentStart;
      const uint64_t n = std::min<uint64_t>(length, extentBytes - within);
      piece(mOffset + uint64_t(e.start) * mInfo.blockSize + within, offset, n);
      offset += n;
      length -= n;
    }
    extentStart += extentBytes;
  }
}

void VolumeReader::readFork(const Fork &f, uint64_t offset, void *data, size_t length) const {
  auto *out = static_cast<uint8_t *>(data);
  forEachRun(f, offset, length, [&](uint64_t at, uint64_t forkOffset, uint64_t n) {
    mDevice.readAt(at, out + (forkOffset - offset), size_t(n));
  });
}

const VolumeReader::Fork &VolumeReader::forkOf(uint32_t cnid) const {
  auto it = mForks.find(cnid);
  if (it == mForks.end())
    throw Error("no such file on the volume");
  return it->second;
}

void VolumeReader::readFile(uint32_t cnid, uint64_t offset, void *data, size_t length) const {
  readFork(forkOf(cnid), offset, data, length);
}

void VolumeReader::copyFile(uint32_t cnid, int fd) const {
  const Fork &f = forkOf(cnid);
  forEachRun(f, 0, f.size, [&](uint64_t at, uint64_t forkOffset, uint64_t n) {
    mDevice.copyToFile(at, fd, forkOffset, n);
  });
  if (::ftruncate(fd, off_t(f.size)) != 0) // a tail of zeros left out
    throwErrno("cannot write a file");
}

void VolumeReader::readCatalog() {
  uint8_t header[btree::kDescriptorSize + btree::kHeaderRecordSize];
  readFork(mCatalog, 0, header, sizeof header);
  const uint8_t *hr = header + btree::kDescriptorSize;
  const uint16_t nodeSize = loadBE16(hr + btree::kNodeSizeAt);
  if (int8_t(header[btree::kKindAt]) != btree::kHeaderNode || nodeSize < 512 ||
      (nodeSize & (nodeSize - 1)) != 0)
    damaged("bad catalog header node");
  const uint64_t nodeCount = mCatalog.size / nodeSize;
  uint32_t node = loadBE32(hr + btree::kFirstLeafAt);
  std::vector<uint8_t> buffer(nodeSize);
  uint64_t visited = 0;
  while (node != 0) {
    if (node >= nodeCount || ++visited > nodeCount)
      damaged("bad catalog leaf chain");
    readFork(mCatalog, uint64_t(node) * nodeSize, buffer.data(), nodeSize);
    const uint8_t *n = buffer.data();
    if (int8_t(n[btree::kKindAt]) != btree::kLeafNode)
      damaged("a catalog leaf is not a leaf node");
    const uint16_t records = loadBE16(n + btree::kNumRecordsAt);
    if (btree::kDescriptorSize + 2u * (records + 1) > nodeSize)
      damaged("bad catalog node");
    for (uint16_t i = 0; i < records; ++i) {
      const uint16_t start = loadBE16(n + nodeSize - 2 * (i + 1));
      const uint16_t end = loadBE16(n + nodeSize - 2 * (i + 2));
      if (start < btree::kDescriptorSize || end > nodeSize - 2 * (records + 1) || end < start + 8)
        damaged("bad catalog record offsets");
      const uint8_t *key = n + start;
      const uint16_t keyLength = loadBE16(key);
      const size_t dataAt = 2 + keyLength + (keyLength % 2);
      if (keyLength < 6 || start + dataAt + 2 > end)
        damaged("bad catalog key");
      const uint32_t parent = loadBE32(key + 2);
      const std::u16string name = readName(key + 6, keyLength - 4);
      if (keyLength != 6 + 2 * name.size())
        damaged("a catalog key's length does not match its name");
      const uint8_t *r = key + dataAt;
      const size_t size = end - start - dataAt;
      const int16_t type = int16_t(loadBE16(r));
      if (type == catalog::kFolderThread || type == catalog::kFileThread) {
        // Keyed by the entry's own CNID, it names the entry's folder and name.
        if (!name.empty() || size < 10)
          damaged("a catalog thread record is malformed");
        const Key link{loadBE32(r + 4), readName(r + 8, size - 8)};
        if (!mThreads.emplace(parent, link).second)
          damaged("a catalog node id has two thread records");
        mThreadIsFolder[parent] = type == catalog::kFolderThread;
        continue;
      }
      if (type != catalog::kFolderRecord && type != catalog::kFileRecord)
        damaged("a catalog record is of unknown type " + std::to_string(type));
      if (size <
          (type == catalog::kFolderRecord ? catalog::kFolderRecordSize : catalog::kFileRecordSize))
        damaged("a catalog record is cut short");
      // The private folders are the file system's own, hidden as a Mac hides them, and so is
      // what they hold; their forks still count as in use.
      if ((parent == kRootFolderId && (name == kPrivateFilesName || name == kPrivateFoldersName)) ||
          mHidden.count(parent)) {
        mHidden.insert(loadBE32(r + catalog::kIdAt));
        if (type == catalog::kFileRecord)
          for (const int at : {catalog::kDataForkAt, catalog::kResourceForkAt})
            mHiddenForks.push_back(parseFork(r + at, "a private file"));
        continue;
      }
      checkName(name);
      SourceEntry e;
      e.name = posixName(name);
      e.cnid = loadBE32(r + catalog::kIdAt);
      e.createDate = loadBE32(r + catalog::kCreateDateAt);
      e.modified = unixTime(loadBE32(r + catalog::kContentModDateAt));
      e.changed = unixTime(loadBE32(r + catalog::kAttributeModDateAt));
      e.accessed = unixTime(loadBE32(r + catalog::kAccessDateAt));
      const uint16_t mode = loadBE16(r + catalog::kModeAt);
      e.mode = mode & 07777;
      e.finderFlags = loadBE16(r + catalog::kFileFinderFlagsAt);
      if (type == catalog::kFolderRecord) {
        e.kind = SourceEntry::Kind::Folder;
        if ((mode & 0170000) == 0)
          e.mode = 0755;
      } else {
        const Fork f = parseWholeFork(r + catalog::kDataForkAt, "file \"" + e.name + "\"");
        mResourceForks[e.cnid] =
            parseFork(r + catalog::kResourceForkAt, "resource fork of \"" + e.name + "\"");
        e.size = f.size;
        const bool link = (mode & 0170000) == 0120000 ||
                          (loadBE32(r + catalog::kFileTypeAt) == kSymlinkType &&
                           loadBE32(r + catalog::kFileCreatorAt) == kSymlinkCreator);
        e.kind = link ? SourceEntry::Kind::Symlink : SourceEntry::Kind::File;
        if ((mode & 0170000) == 0)
          e.mode = 0644;
        if (link) {
          if (f.size > 4096)
            damaged("a symbolic link target is too long");
          e.linkTarget.resize(size_t(f.size));
          readFork(f, 0, e.linkTarget.data(), e.linkTarget.size());
          e.mode = 0755;
        }
        mForks[e.cnid] = f;
      }
      if (parent == kRootParentId)
        mInfo.name = e.name;
      const uint32_t cnid = e.cnid;
      if (!mEntries.emplace(cnid, std::move(e)).second)
        damaged("a catalog node id is used twice");
      mKeys[cnid] = {parent, name};
      mParents[cnid] = parent;
      mChildren[parent].push_back(cnid);
    }
    node = loadBE32(n + btree::kFLinkAt);
  }
  if (!mEntries.count(kRootFolderId) || mEntries[kRootFolderId].kind != SourceEntry::Kind::Folder)
    damaged("no root folder");
}

void VolumeReader::checkLinks() const {
  for (const auto &[cnid, key] : mKeys) {
    const SourceEntry &e = mEntries.at(cnid);
    const auto thread = mThreads.find(cnid);
    if (thread == mThreads.end())
      damaged("\"" + e.name + "\" has no thread record");
    if (mThreadIsFolder.at(cnid) != (e.kind == SourceEntry::Kind::Folder))
      damaged("the thread record of \"" + e.name + "\" is of another kind");
    if (!(thread->second == key))
      damaged("the thread record of \"" + e.name + "\" names another folder or name");
    if (cnid == kRootFolderId ? key.parent != kRootParentId : key.parent == kRootParentId)
      damaged("\"" + e.name + "\" stands where only the root folder may");
    if (cnid != kRootFolderId) {
      const auto folder = mEntries.find(key.parent);
      if (folder == mEntries.end() || folder->second.kind != SourceEntry::Kind::Folder)
        damaged("\"" + e.name + "\" is in no folder");
    }
  }
  for (const auto &[cnid, link] : mThreads)
    if (!mKeys.count(cnid) && !mHidden.count(cnid))
      damaged("a thread record names a missing entry");
  // Every entry is reached from the root: none is in a loop of folders cut off from it.
  size_t reached = 0;
  std::vector<uint32_t> pending{kRootFolderId};
  while (!pending.empty()) {
    const uint32_t cnid = pending.back();
    pending.pop_back();
    ++reached;
    if (const auto children = mChildren.find(cnid); children != mChildren.end())
      pending.insert(pending.end(), children->second.begin(), children->second.end());
  }
  if (reached != mEntries.size())
    damaged("some entries are not under the root folder (folders inside themselves)");
}

void VolumeReader::checkBlocks() const {
  struct Claim {
    uint64_t start, end;
    std::string owner;
  };
  std::vector<Claim> claims;
  const uint64_t size = uint64_t(mTotalBlocks) * mInfo.blockSize;
  const uint64_t bs = mInfo.blockSize;
  claims.push_back({0, (kHeaderOffset + kHeaderSize + bs - 1) / bs, "the volume header"});
  claims.push_back({(size - kHeaderOffset) / bs, mTotalBlocks, "the alternate volume header"});
  auto claim = [&](const Fork &f, const std::string &owner) {
    for (const Extent &e : f.extents)
      claims.push_back({e.start, uint64_t(e.start) + e.count, owner});
  };
  const std::pair<int, const char *> special[] = {{vh::kAllocationFileAt, "allocation file"},
                                                  {vh::kExtentsFileAt, "extents file"},
                                                  {vh::kCatalogFileAt, "catalog file"},
                                                  {vh::kAttributesFileAt, "attributes file"},
                                                  {vh::kStartupFileAt, "startup file"}};
  for (const auto &[at, what] : special)
    claim(parseFork(mHeader + at, what), std::string("the ") + what);
  for (const auto &[cnid, f] : mForks)
    claim(f, "\"" + mEntries.at(cnid).name + "\"");
  for (const auto &[cnid, f] : mResourceForks)
    claim(f, "the resource fork of \"" + mEntries.at(cnid).name + "\"");
  for (const Fork &f : mHiddenForks)
    claim(f, "a private file");
  std::sort(claims.begin(), claims.end(),
            [](const Claim &a, const Claim &b) { return a.start < b.start; });
  size_t widest = 0; // the claim reaching furthest so far
  for (size_t i = 1; i < claims.size(); ++i) {
    if (claims[i].start < claims[widest].end)
      damaged(claims[widest].owner + " and " + claims[i].owner + " share blocks");
    if (claims[i].end > claims[widest].end)
      widest = i;
  }
}

SourceEntry VolumeReader::tree() const {
  std::function<SourceEntry(uint32_t, int)> build = [&](uint32_t cnid, int depth) {
    if (depth > 512)
      damaged("folders nested too deeply (a loop?)");
    SourceEntry e = mEntries.at(cnid);
    auto children = mChildren.find(cnid);
    if (e.kind == SourceEntry::Kind::Folder && children != mChildren.end())
      for (uint32_t child : children->second)
        e.children.push_back(build(child, depth + 1));
    return e;
  };
  SourceEntry root = build(kRootFolderId, 0);
  root.name.clear();
  return root;
}

} // namespace diskimage::hfsplus
