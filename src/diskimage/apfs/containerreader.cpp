#include "diskimage/apfs/containerreader.h"

#include "diskimage/apfs/checksum.h"
#include "diskimage/apfs/dates.h"
#include "diskimage/apfs/format.h"
#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <unistd.h>

namespace diskimage::apfs {

namespace {

using Kind = SourceEntry::Kind;

[[noreturn]] void damaged(const std::string &why) {
  throw Error("damaged APFS volume: " + why);
}

constexpr int kMaxTreeDepth = 16;
constexpr size_t kMaxFolderDepth = 1024;

std::string cString(const uint8_t *at, size_t length, const std::string &what) {
  if (length == 0 || at[length - 1] != 0)
    damaged(what + " is not terminated");
  return std::string(reinterpret_cast<const char *>(at),
                     strnlen(reinterpret_cast<const char *>(at), length - 1));
}

} // namespace

bool ContainerReader::isContainer(const BlockDevice &device, uint64_t offset) {
  uint8_t magic[4] = {};
  if (device.size() < offset + nx::kMagicAt + 4)
    return false;
  device.readAt(offset + nx::kMagicAt, magic, sizeof magic);
  return loadLE32(magic) == nx::kMagic;
}

std::vector<uint8_t> ContainerReader::readObject(uint64_t block, uint32_t expectedType,
                                                 const std::string &what) const {
  if (block == 0 && expectedType != type::kContainer)
    damaged("the " + what + " is missing");
  if (block >= mBlocks && expectedType != type::kContainer)
    damaged("the " + what + " lies outside the container");
  std::vector<uint8_t> b(kBlockSize);
  mDevice.readAt(mOffset + block * kBlockSize, b.data(), b.size());
  if (!objectChecksumValid(b.data(), b.size()))
    damaged("the " + what + " has a bad checksum");
  if ((loadLE32(&b[obj::kTypeAt]) & type::kMask) != expectedType)
    damaged("the " + what + " is not of its kind");
  return b;
}

template <class F>
void ContainerReader::walkTree(uint64_t rootOid, const std::map<uint64_t, uint64_t> *omap,
                               uint32_t subtype, const std::string &what, F &&visit) const {
  struct Pending {
    uint64_t oid;
    int level; // expected; -1 for the root
  };
  std::vector<Pending> stack{{rootOid, -1}};
  std::set<uint64_t> seen;
  uint32_t fixedKey = 0, fixedValue = 0;
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    uint64_t block = p.oid;
    if (omap) {
      const auto it = omap->find(p.oid);
      if (it == omap->end())
        damaged("a node of the " + what + " is not in the object map");
      block = it->second;
    }
    if (!seen.insert(block).second || seen.size() > mBlocks)
      damaged("the " + what + " loops");
    const bool root = p.level < 0;
    const std::vector<uint8_t> n =
        readObject(block, root ? type::kBtree : type::kBtreeNode, what + " node");
    const uint8_t *b = n.data();
    if (loadLE32(b + obj::kSubtypeAt) != subtype)
      damaged("a node of the " + what + " belongs to another tree");
    const uint16_t flags = loadLE16(b + btn::kFlagsAt);
    const int level = loadLE16(b + btn::kLevelAt);
    if (bool(flags & btn::kRoot) != root || (!root && level != p.level) ||
        bool(flags & btn::kLeaf) != (level == 0) || level >= kMaxTreeDepth)
      damaged("the levels of the " + what + " are inconsistent");
    const bool fixed = flags & btn::kFixedSize;
    if (root && fixed) {
      const uint8_t *info = b + kBlockSize - btn::kInfoSize;
      fixedKey = loadLE32(info + btn::kInfoKeySizeAt);
      fixedValue = loadLE32(info + btn::kInfoValueSizeAt);
    }
    const size_t count = loadLE32(b + btn::kCountAt);
    const size_t tableAt = btn::kDataAt + loadLE16(b + btn::kTableAt);
    const size_t keysAt = tableAt + loadLE16(b + btn::kTableAt + 2);
    const size_t valuesEnd = kBlockSize - (root ? btn::kInfoSize : 0);
    const size_t entry = fixed ? 4 : 8;
    if (keysAt > valuesEnd || count * entry > keysAt - tableAt)
      damaged("a node of the " + what + " has a bad table");
    std::vector<Pending> children;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t *t = b + tableAt + i * entry;
      const size_t keyOff = loadLE16(t);
      const size_t keyLen = fixed ? fixedKey : loadLE16(t + 2);
      const size_t valueOff = loadLE16(t + (fixed ? 2 : 4));
      const size_t valueLen = fixed ? (level ? 8 : fixedValue) : loadLE16(t + 6);
      if (keysAt + keyOff + keyLen > valuesEnd || valueOff > valuesEnd - keysAt ||
          valueLen > valueOff)
        damaged("a record of the " + what + " lies outside its node");
      const uint8_t *key = b + keysAt + keyOff;
      const uint8_t *value = b + valuesEnd - valueOff;
      if (level == 0) {
        visit(key, keyLen, value, valueLen);
      } else {
        if (valueLen != 8)
          damaged("an index record of the " + what + " is malformed");
        children.push_back({loadLE64(value), level - 1});
      }
    }
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

std::map<uint64_t, uint64_t> ContainerReader::readOmap(uint64_t omapBlock,
                                                       const std::string &what) const {
  const std::vector<uint8_t> o = readObject(omapBlock, type::kOmap, what);
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> latest; // oid → (xid, block)
  walkTree(loadLE64(&o[omap::kTreeOidAt]), nullptr, type::kOmap, what,
           [&](const uint8_t *key, size_t keyLen, const uint8_t *value, size_t valueLen) {
             if (keyLen != 16 || valueLen != 16)
               damaged("a record of the " + what + " is malformed");
             const uint64_t oid = loadLE64(key), xid = loadLE64(key + 8);
             if (xid > mXid)
               return; // written after the checkpoint being read
             auto &slot = latest[oid];
             if (xid >= slot.first)
               slot = {xid, loadLE64(value + 8)};
           });
  std::map<uint64_t, uint64_t> map;
  for (const auto &[oid, entry] : latest)
    map[oid] = entry.second;
  return map;
}

std::vector<uint8_t> ContainerReader::latestCheckpoint(std::vector<uint8_t> newest) const {
  // The checkpoint descriptor area holds a superblock copy per checkpoint; block 0 may be
  // older than the last one. A descriptor area that is itself a tree is not searched.
  const uint32_t blocks = loadLE32(&newest[nx::kDescBlocksAt]);
  const uint64_t base = loadLE64(&newest[nx::kDescBaseAt]);
  if (blocks >> 31 || base >= mBlocks || blocks > mBlocks - base)
    return newest;
  std::vector<uint8_t> b(kBlockSize);
  for (uint64_t block = base; block < base + blocks; ++block) {
    mDevice.readAt(mOffset + block * kBlockSize, b.data(), b.size());
    if ((loadLE32(&b[obj::kTypeAt]) & type::kMask) == type::kContainer &&
        loadLE32(&b[nx::kMagicAt]) == nx::kMagic && objectChecksumValid(b.data(), b.size()) &&
        loadLE64(&b[obj::kXidAt]) > loadLE64(&newest[obj::kXidAt]) &&
        loadLE64(&b[nx::kBlockCountAt]) == mBlocks)
      newest = b;
  }
  return newest;
}

ContainerReader::ContainerReader(const BlockDevice &device, uint64_t offset)
    : mDevice(device), mOffset(offset) {
  if (!isContainer(device, offset) || device.size() < offset + kBlockSize)
    throw Error("not an APFS container");
  mBlocks = 1;
  std::vector<uint8_t> nxsb = readObject(0, type::kContainer, "container superblock");
  if (loadLE32(&nxsb[nx::kBlockSizeAt]) != kBlockSize)
    throw Error("unsupported APFS container: blocks are not 4 KiB");
  mBlocks = loadLE64(&nxsb[nx::kBlockCountAt]);
  if (mBlocks > (device.size() - offset) / kBlockSize)
    damaged("the container is larger than its image (truncated?)");
  mInfo.size = mBlocks * kBlockSize;
  mInfo.blockSize = kBlockSize;
  nxsb = latestCheckpoint(nxsb);
  mXid = loadLE64(&nxsb[obj::kXidAt]);

  const auto containerOmap = readOmap(loadLE64(&nxsb[nx::kOmapOidAt]), "container object map");
  const auto volume = containerOmap.find(loadLE64(&nxsb[nx::kFsOidAt]));
  if (volume == containerOmap.end())
    damaged("the container holds no volume");
  const std::vector<uint8_t> v = readObject(volume->second, type::kVolume, "volume superblock");
  if (loadLE32(&v[apsb::kMagicAt]) != apsb::kMagic)
    damaged("the volume superblock has no signature");
  if (!(loadLE64(&v[apsb::kFsFlagsAt]) & apsb::kUnencrypted))
    throw Error("unsupported APFS volume: it is encrypted");
  mInfo.name = cString(&v[apsb::kVolNameAt], 256, "the volume name");
  mInfo.createDate =
      uint32_t(int64_t(hfsFromNanos(loadLE64(&v[apsb::kFormattedByAt + apsb::kModifierTimeAt]))) +
               localOffset());
  mInfo.nextCnid = uint32_t(std::min<uint64_t>(loadLE64(&v[apsb::kNextObjIdAt]), 0xffffffffu));
  const auto volumeOmap = readOmap(loadLE64(&v[apsb::kOmapOidAt]), "volume object map");
  readFsTree(loadLE64(&v[apsb::kRootTreeOidAt]), volumeOmap);
  checkStreams(loadLE64(&v[apsb::kExtentRefTreeOidAt]));
}

void ContainerReader::readFsTree(uint64_t rootOid, const std::map<uint64_t, uint64_t> &omap) {
  const std::string what = "file-system tree";
  walkTree(rootOid, &omap, type::kFsTree, what,
           [&](const uint8_t *key, size_t keyLen, const uint8_t *value, size_t valueLen) {
             if (keyLen < 8)
               damaged("a key of the " + what + " is too short");
             const Record r{loadLE64(key) & rec::kIdMask, key, keyLen, value, valueLen};
             switch (uint8_t(loadLE64(key) >> rec::kTypeShift)) {
             case rec::kInode:
               readInode(r);
               break;
             case rec::kDirRecord:
               readDirRecord(r);
               break;
             case rec::kXattr:
               readXattr(r);
               break;
             case rec::kFileExtent:
               readFileExtent(r);
               break;
             }
           });
}

void ContainerReader::readInode(const Record &r) {
  if (r.valueLen < inode::kSize)
    damaged("an inode record is too short");
  Inode &node = mInodes[r.id];
  node.parent = loadLE64(r.value + inode::kParentAt);
  SourceEntry &e = node.entry;
  const uint16_t mode = loadLE16(r.value + inode::kModeAt);
  e.kind = (mode & 0170000) == 0040000   ? Kind::Folder
           : (mode & 0170000) == 0120000 ? Kind::Symlink
                                         : Kind::File;
  if ((mode & 0170000) != 0040000 && (mode & 0170000) != 0120000 && (mode & 0170000) != 0100000)
    node.parent = ~0ull; // neither file, folder nor link: left out
  e.mode = mode & 07777;
  node.children = loadLE32(r.value + inode::kChildrenAt);
  e.createDate = hfsFromNanos(loadLE64(r.value + inode::kCreateAt));
  e.modified = unixFromNanos(loadLE64(r.value + inode::kModifyAt));
  e.changed = unixFromNanos(loadLE64(r.value + inode::kChangeAt));
  e.accessed = unixFromNanos(loadLE64(r.value + inode::kAccessAt));
  if (r.id > 0xffffffffu)
    throw Error("unsupported APFS volume: an inode number is beyond 32 bits");
  e.cnid = uint32_t(r.id);
  // Extended fields: the data stream gives the size.
  if (r.valueLen >= inode::kSize + 4) {
    const uint8_t *blob = r.value + inode::kSize;
    const size_t fields = loadLE16(blob);
    size_t dataAt = inode::kSize + 4 + 4 * fields;
    if (dataAt > r.valueLen)
      damaged("an inode's extended fields are malformed");
    for (size_t i = 0; i < fields; ++i) {
      const uint8_t *h = blob + 4 + 4 * i;
      const size_t size = loadLE16(h + 2);
      if (dataAt + size > r.valueLen)
        damaged("an inode's extended fields are malformed");
      if (h[0] == inode::kDstreamField && size >= 16) {
        e.size = loadLE64(r.value + dataAt + inode::kDstreamSizeAt);
        node.allocated = loadLE64(r.value + dataAt + inode::kDstreamAllocatedAt);
      }
      dataAt += (size + 7) / 8 * 8;
    }
  }
  node.streamId = loadLE64(r.value + inode::kPrivateIdAt);
}

void ContainerReader::readDirRecord(const Record &r) {
  if (r.keyLen < 13 || r.valueLen < drec::kSize)
    damaged("a directory record is malformed");
  // Hashed keys (a case- or normalisation-insensitive volume) have a 4-byte length and hash;
  // a plain key's length takes 2. The NUL-terminated name tells which.
  const size_t hashedLength = loadLE32(r.key + drec::kNameLengthAndHashAt) & drec::kLengthMask;
  const bool hashed = hashedLength + 12 == r.keyLen;
  const size_t nameAt = hashed ? 12 : 10;
  const std::string name = cString(r.key + nameAt, r.keyLen - nameAt, "a file name");
  mChildren[r.id].emplace_back(name, loadLE64(r.value + drec::kFileIdAt));
}

void ContainerReader::readXattr(const Record &r) {
  if (r.keyLen < 11 || r.valueLen < 4)
    damaged("an extended attribute is malformed");
  const std::string name = cString(r.key + 10, r.keyLen - 10, "an attribute name");
  const uint16_t flags = loadLE16(r.value);
  const size_t length = loadLE16(r.value + 2);
  if (!(flags & xattr::kEmbedded))
    return;
  if (length + 4 > r.valueLen)
    damaged("an extended attribute is cut short");
  const auto owner = mInodes.find(r.id);
  if (owner == mInodes.end())
    damaged("an extended attribute belongs to no inode");
  SourceEntry &e = owner->second.entry;
  if (name == xattr::kFinderInfo && length >= xattr::kFinderInfoSize)
    e.finderFlags = loadBE16(r.value + 4 + xattr::kFinderFlagsAt);
  if (name == xattr::kSymlink)
    e.linkTarget = cString(r.value + 4, length, "a link target");
}

void ContainerReader::readFileExtent(const Record &r) {
  if (r.keyLen != 16 || r.valueLen < 24)
    damaged("a file extent is malformed");
  const Extent x{loadLE64(r.key + 8), loadLE64(r.value) & 0x00ffffffffffffffull,
                 loadLE64(r.value + 8)};
  if (x.block &&
      (x.block >= mBlocks || (x.length + kBlockSize - 1) / kBlockSize > mBlocks - x.block))
    damaged("a file extent lies outside the container");
  mExtents[r.id].push_back(x);
}

void ContainerReader::checkStreams(uint64_t extentRefTreeBlock) const {
  // The blocks each stream owns, by first block.
  std::map<uint64_t, PhysicalExtent> owned;
  walkTree(extentRefTreeBlock, nullptr, type::kExtentRefTree, "extent-reference tree",
           [&](const uint8_t *key, size_t keyLen, const uint8_t *value, size_t valueLen) {
             if (keyLen != pext::kKeySize || valueLen != pext::kValueSize)
               damaged("a record of the extent-reference tree is malformed");
             const uint64_t blocks =
                 loadLE64(value + pext::kLengthAt) & ((1ull << pext::kKindShift) - 1);
             owned[loadLE64(key) & rec::kIdMask] = {blocks, loadLE64(value + pext::kOwnerAt)};
           });
  uint64_t end = 0;
  for (const auto &[start, extent] : owned) {
    if (start < end || extent.blocks > mBlocks - std::min(start, mBlocks))
      damaged("the extent-reference tree gives blocks twice or beyond the container");
    end = start + extent.blocks;
  }
  std::map<uint64_t, const Inode *> streams;
  for (const auto &[id, node] : mInodes)
    if (node.entry.kind == Kind::File)
      streams[node.streamId] = &node;
  for (const auto &[stream, extents] : mExtents)
    if (!streams.count(stream))
      damaged("file extents belong to no file");
  for (const auto &[stream, node] : streams) {
    const auto found = mExtents.find(stream);
    uint64_t covered = 0;
    if (found != mExtents.end())
      for (const Extent &x : found->second) {
        if (x.logical != covered || x.length % kBlockSize != 0)
          damaged("the extents of \"" + node->entry.name + "\" leave gaps or overlap");
        covered += x.length;
        if (x.block == 0)
          continue; // a hole
        const auto ref = owned.upper_bound(x.block);
        if (ref == owned.begin() || std::prev(ref)->second.owner != stream ||
            x.block + x.length / kBlockSize > std::prev(ref)->first + std::prev(ref)->second.blocks)
          damaged("an extent of file " + std::to_string(node->entry.cnid) +
                  " is not the file's in the extent-reference tree");
      }
    if (covered != node->allocated || node->entry.size > node->allocated)
      damaged("the size of file " + std::to_string(node->entry.cnid) +
              " does not match its extents");
  }
}

SourceEntry ContainerReader::tree() const {
  std::set<uint64_t> placed;
  std::function<SourceEntry(uint64_t, size_t)> build = [&](uint64_t id, size_t depth) {
    const auto it = mInodes.find(id);
    if (it == mInodes.end())
      damaged("a directory record names a missing inode");
    if (!placed.insert(id).second || depth > kMaxFolderDepth)
      damaged("a folder is inside itself");
    SourceEntry e = it->second.entry;
    if (e.kind == Kind::Symlink && e.linkTarget.empty())
      damaged("a link has no target");
    if (e.kind == Kind::Symlink)
      e.size = e.linkTarget.size();
    if (e.kind != Kind::Folder)
      return e;
    const auto children = mChildren.find(id);
    const size_t count = children == mChildren.end() ? 0 : children->second.size();
    if (count != it->second.children)
      damaged("folder " + std::to_string(id) + " counts " + std::to_string(it->second.children) +
              " entries and holds " + std::to_string(count));
    if (count == 0)
      return e;
    for (const auto &[name, child] : children->second) {
      const auto c = mInodes.find(child);
      if (c != mInodes.end() && c->second.parent != id && c->second.parent != ~0ull)
        damaged("\"" + name + "\" names another folder as its own");
      if (c != mInodes.end() && c->second.parent == ~0ull) {
        placed.insert(child);
        continue;
      }
      SourceEntry entry = build(child, depth + 1);
      entry.name = name;
      e.children.push_back(std::move(entry));
    }
    return e;
  };
  SourceEntry root = build(rec::kRootFolder, 0);
  if (root.kind != Kind::Folder)
    damaged("the root is not a folder");
  // Each inode is in a folder: beside the root, only the private folder and what it holds
  // live outside the tree.
  for (const auto &[id, node] : mInodes)
    if (!placed.count(id) && id != rec::kPrivateFolder && node.parent != rec::kPrivateFolder)
      damaged("inode " + std::to_string(id) + " is in no folder");
  return root;
}

const ContainerReader::Inode &ContainerReader::fileInode(uint32_t cnid) const {
  const auto it = mInodes.find(cnid);
  if (it == mInodes.end() || it->second.entry.kind != Kind::File)
    throw Error("no file with id " + std::to_string(cnid) + " on the volume");
  return it->second;
}

void ContainerReader::readFile(uint32_t cnid, uint64_t offset, void *data, size_t length) const {
  const Inode &node = fileInode(cnid);
  const uint64_t size = node.entry.size;
  if (offset > size || length > size - offset)
    throw Error("read past the end of a file");
  if (length == 0) // the buffer may be null then
    return;
  auto *out = static_cast<uint8_t *>(data);
  std::memset(out, 0, length);
  const auto extents = mExtents.find(node.streamId);
  if (extents == mExtents.end())
    return; // all of it a hole
  for (const Extent &x : extents->second) {
    const uint64_t from = std::max(offset, x.logical);
    const uint64_t to = std::min(offset + length, x.logical + x.length);
    if (from >= to || x.block == 0)
      continue;
    mDevice.readAt(mOffset + x.block * kBlockSize + (from - x.logical), out + (from - offset),
                   size_t(to - from));
  }
}

void ContainerReader::copyFile(uint32_t cnid, int fd) const {
  const Inode &node = fileInode(cnid);
  const uint64_t size = node.entry.size;
  const auto extents = mExtents.find(node.streamId);
  if (extents != mExtents.end())
    for (const Extent &x : extents->second)
      if (x.block && x.logical < size)
        mDevice.copyToFile(mOffset + x.block * kBlockSize, fd, x.logical,
                           std::min(x.length, size - x.logical));
  if (::ftruncate(fd, off_t(size)) != 0) // holes left out
    throwErrno("cannot write a file");
}

} // namespace diskimage::apfs
