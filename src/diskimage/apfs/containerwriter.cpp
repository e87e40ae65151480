/*
 * Builds an APFS container with one volume from a SourceEntry tree and writes it to a block
 * device. Writer::run() flattens the tree into items, gives each non-empty file one run of blocks,
 * and then builds the B-trees in memory. A single block cursor passes through these steps, so its
 * final value marks the end of the used blocks, and the free counts and bitmaps are derived from
 * it. The room check comes before the first write, and the superblock in block 0 is written last.
 * Volume-level code finds its nodes through object maps, while physical nodes are numbered by
 * their own block. containerSizeFor() estimates, apart from all this, how large a container a tree
 * needs.
 */
#include "diskimage/apfs/containerwriter.h"

#include "diskimage/apfs/btreebuilder.h"
#include "diskimage/apfs/checksum.h"
#include "diskimage/apfs/dates.h"
#include "diskimage/apfs/format.h"
#include "diskimage/apfs/geometry.h"
#include "diskimage/apfs/names.h"
#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"
#include "diskimage/volume/contentcopy.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <sys/random.h>
#include <tuple>

namespace diskimage::apfs {

namespace {

using Kind = SourceEntry::Kind;
using Block = std::vector<uint8_t>;

constexpr uint32_t kOwner = 99, kGroup = 99; // "unknown": ownership is ignored on disk images
// The root folder belongs to the user who made the volume, the first account in group staff.
constexpr uint32_t kRootOwner = 501, kRootGroup = 20;
// The volume reads as made by newfs_apfs and then written by the file system, both of macOS 12.1
// (build 21C52), as a Mac's hdiutil leaves it.
constexpr char kFormattedBy[] = "newfs_apfs (1933.61.1)";
constexpr char kModifiedBy[] = "apfs_kext (1933.61.1)";
constexpr uint32_t kOsVersion = apsb::osVersion(21, 'C', 52);
// The newest file system version that mounted the container: 1933.61.1 in groups of three
// digits, as that version writes it.
constexpr uint64_t kNewestMountedVersion = 1933'061'001'000'000;
// The sizes include the closing NUL. writeVolume() copies these strings into their fields without
// a length check, so a longer version string must fail here.
static_assert(sizeof kFormattedBy <= apsb::kModifierIdSize &&
              sizeof kModifiedBy <= apsb::kModifierIdSize);
// The value newfs_apfs gives the root folder's "purgeable-drecs-fixed" attribute.
constexpr uint32_t kPurgeableDrecsFixed = 2;
constexpr uint16_t kCryptoMajorVersion = 5;
constexpr uint32_t kProtectionClassF = 6;
constexpr uint32_t kIpTxMultiplier = 16;

// Rounds up to whole blocks: 0 bytes need 0 blocks, 1 byte needs 1, and one byte more than a block
// needs 2.
uint64_t blocksFor(uint64_t bytes) {
  return (bytes + kBlockSize - 1) / kBlockSize;
}

// Fills 16 bytes with a random (version 4) UUID. A short read counts as a failure, so a partly
// filled id is never used.
void randomUuid(uint8_t *uuid) {
  if (::getrandom(uuid, 16, 0) != 16)
    throw Error("no random bytes for a volume id");
  // The high four bits of byte 6 hold the version and the top two bits of byte 8 the variant: 0xab
  // in byte 6 becomes 0x4b, and 0xff in byte 8 becomes 0xbf.
  uuid[6] = uint8_t((uuid[6] & 0x0f) | 0x40);
  uuid[8] = uint8_t((uuid[8] & 0x3f) | 0x80);
}

// Starts an object as zeroes plus its header, so a field that a caller doesn't store reads as 0.
// The checksum isn't set here: the caller runs sealObject() after its last store, because a later
// change would no longer match it.
Block newObject(uint64_t oid, uint32_t objectType, uint32_t subtype = 0, size_t size = kBlockSize) {
  Block b(size, 0);
  storeLE64(&b[obj::kOidAt], oid);
  storeLE64(&b[obj::kXidAt], kXid);
  storeLE32(&b[obj::kTypeAt], objectType);
  storeLE32(&b[obj::kSubtypeAt], subtype);
  return b;
}

// Packs the id and the record type into the 64-bit word that begins a key. The mask keeps a large
// id from spilling into the type bits above it.
uint64_t keyHeader(uint64_t id, uint8_t recordType) {
  return (id & rec::kIdMask) | uint64_t(recordType) << rec::kTypeShift;
}

// One file-system record and where it sorts: object id, record type, then the hash or
// offset, then the name.
struct FsRecord {
  // These four fields repeat what the key encodes, because the stored key is little-endian and
  // comparing its bytes would not give numeric order.
  uint64_t id;
  uint8_t type;
  // Holds the shifted name hash of a directory record; the other record types made here use 0, as
  // a file has one extent, at offset 0.
  uint64_t number;
  std::string name;
  TreeRecord record;
  // Records of one object end up together, ordered by type. The name decides between attributes of
  // one object and between directory entries whose hashes collide.
  bool operator<(const FsRecord &o) const {
    return std::tie(id, type, number, name) < std::tie(o.id, o.type, o.number, o.name);
  }
};

// Extended fields of an inode: headers first, then each value padded to 8 bytes.
struct ExtendedField {
  uint8_t type, flags;
  Block data;
};

// Lays out a count, the total size of the values, one 4-byte header per field, and then the values
// in the same order. A name "a.txt" alone gives 6 bytes with its NUL, so the header says 6, the
// total says 8, and the result is 4 + 4 + 8 = 16 bytes.
Block extendedFields(const std::vector<ExtendedField> &fields) {
  Block out(4 + 4 * fields.size(), 0);
  storeLE16(&out[0], uint16_t(fields.size()));
  size_t used = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t *h = &out[4 + 4 * i];
    h[0] = fields[i].type;
    h[1] = fields[i].flags;
    // The header keeps the unpadded length; a reader must round it up to 8 to find the next value.
    storeLE16(h + 2, uint16_t(fields[i].data.size()));
    // Must add the same padding as the loop below appends, or the stored total and the data would
    // disagree.
    used += (fields[i].data.size() + 7) / 8 * 8;
  }
  storeLE16(&out[2], uint16_t(used));
  for (const ExtendedField &f : fields) {
    out.insert(out.end(), f.data.begin(), f.data.end());
    // The outer remainder makes the padding 0 rather than 8 when the length is already a multiple
    // of 8.
    out.insert(out.end(), (8 - f.data.size() % 8) % 8, 0);
  }
  return out;
}

// A chunk's bitmap with its first `used` blocks marked.
Block chunkBitmap(uint64_t used) {
  // Blocks count from the low bit of each byte. With 19 used blocks, two bytes become 0xff and the
  // loop sets bits 16 to 18, which makes the third byte 0x07. The count must not exceed the bits
  // in one block.
  Block bitmap(kBlockSize, 0);
  std::fill(bitmap.begin(), bitmap.begin() + long(used / 8), uint8_t(0xff));
  for (uint64_t b = used / 8 * 8; b < used; ++b)
    bitmap[b / 8] |= uint8_t(1u << (b % 8));
  return bitmap;
}

// Maps a virtual object id, as of transaction kXid, to the block that holds it. The size is fixed
// at one block, so this suits single-block objects such as tree nodes and the volume superblock.
TreeRecord omapRecord(uint64_t oid, uint64_t block) {
  TreeRecord r{Block(omap::kKeySize, 0), Block(omap::kValueSize, 0)};
  storeLE64(&r.key[omap::kKeyOidAt], oid);
  storeLE64(&r.key[omap::kKeyXidAt], kXid);
  storeLE32(&r.value[omap::kValueSizeAt], kBlockSize);
  storeLE64(&r.value[omap::kValueAddressAt], block);
  return r;
}

// On-disk names and link targets count this NUL in their stored lengths.
Block nulTerminated(const std::string &text) {
  Block b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

// One entry of the volume, flattened from the tree.
struct Item {
  // Points into the caller's tree, so no folder's list of children may grow or shrink while items
  // exist.
  SourceEntry *entry;
  // The id of the containing folder, copied when the item is made; ids must be assigned by then.
  uint64_t parent;
  uint64_t start = 0; // first block of the contents
  // Stays 0 for folders, symlinks and empty files. That 0 is the test used throughout for "no data
  // stream, no extent, nothing to copy".
  uint64_t blocks = 0;
};

// Holds the state of one run. The later steps read ids, counts, dates and block positions that
// prepare() and placeContents() leave in the members, so run() must keep their order.
class Writer {
public:
  Writer(SourceEntry &root, ContainerOptions options, BlockDevice &device)
      : mRoot(root), mOptions(std::move(options)), mDevice(device) {}
  // Returns the first id that no entry uses, so that a caller can continue numbering from it.
  uint32_t run();

private:
  // The tree nodes, each tree's root last.
  struct Trees {
    std::vector<TreeNode> fs, extentRefs, snapshots, volumeOmap, containerOmap;
    // Pairs are in the order of the nodes in fs; writeTrees() matches the two lists by index.
    std::vector<std::pair<uint64_t, uint64_t>> fsBlocks; // virtual oid → block, node by node
    // The first virtual id left over after the file-system nodes; it becomes the container's next
    // object id.
    uint64_t nextVirtual = 0;
  };

  // Checks the options, gives every entry an id and collects the entries.
  void prepare();
  // The second argument is the folder's path, used in error messages and empty for the root.
  void collect(SourceEntry &folder, const std::string &where);
  // Gives each file its blocks from `cursor` on; returns the block after the last.
  uint64_t placeContents(uint64_t cursor);
  // Builds every tree, taking blocks from `cursor` on.
  Trees buildTrees(const Geometry &g, uint64_t &cursor) const;
  std::vector<TreeRecord> fsRecords() const;
  std::vector<TreeRecord> extentRefRecords() const;
  void addInode(std::vector<FsRecord> &out, const SourceEntry &e, uint64_t id, uint64_t parent,
                const std::string &name, const Item *item) const;
  void addDirRecord(std::vector<FsRecord> &out, uint64_t parent, const std::string &name,
                    uint64_t id, uint16_t kind, uint64_t added) const;
  // Throws when the blocks up to `usedEnd` leave less free than the options reserve.
  void checkRoom(const Geometry &g, uint64_t usedEnd) const;

  // Writes as many bytes as the data holds, so an object of several blocks lands in consecutive
  // blocks from the given one.
  void write(uint64_t block, const Block &data) {
    mDevice.writeAt(block * kBlockSize, data.data(), data.size());
  }
  void writeTrees(const Geometry &g, const Trees &trees);
  void writeOmap(uint64_t objectBlock, uint64_t treeRoot, bool container);
  void writeVolume(const Geometry &g, const Trees &trees, uint64_t allocated);
  void writeSpaceman(const Geometry &g, uint64_t usedEnd);
  void writeSpacemanObject(const Geometry &g, uint64_t usedEnd);
  void writeInternalPoolBitmap(const Geometry &g);
  void writeChunkInfo(const Geometry &g, uint64_t usedEnd);
  void writeReaper(const Geometry &g);
  void writeFreeQueues(const Geometry &g);
  void writeCheckpoint(const Geometry &g, uint64_t nextOid);
  void writeCheckpointMap(const Geometry &g);
  void writeSuperblock(const Geometry &g, uint64_t nextOid);

  // Not const, since assigning ids works on the caller's own entries.
  SourceEntry &mRoot;
  ContainerOptions mOptions;
  BlockDevice &mDevice;
  std::vector<Item> mItems;
  uint32_t mNextCnid = rec::kFirstUserId;
  // Counts of the collected entries; the root folder and the private folder are not among them.
  uint64_t mFiles = 0, mFolders = 0, mSymlinks = 0;
  // Taken once in prepare(), so the volume's unmount, last-change and modifier times agree
  // exactly.
  uint64_t mNow = 0;
  uint8_t mContainerUuid[16] = {}, mVolumeUuid[16] = {};
};

// Object ids of the fixed objects; file-system tree nodes follow the volume's.
constexpr uint64_t kSpacemanOid = kFirstOid, kReaperOid = kFirstOid + 1;
constexpr uint64_t kIpQueueOid = kFirstOid + 2, kMainQueueOid = kFirstOid + 3;
// The tree nodes count upward from kFirstTreeOid without limit, so it must stay the highest of
// these ids. Another fixed object has to be placed before it.
constexpr uint64_t kVolumeOid = kFirstOid + 4, kFirstTreeOid = kFirstOid + 5;

// Walks depth first and adds a folder before its contents. The items' order also decides where
// file contents are placed. Recursion goes as deep as the folders are nested.
void Writer::collect(SourceEntry &folder, const std::string &where) {
  // One map per folder, since names need to differ only from their siblings.
  std::map<std::u32string, const SourceEntry *> seen;
  for (SourceEntry &child : folder.children) {
    if (child.name.empty() || child.name.size() > kMaxNameBytes)
      throw Error("the name \"" + child.name + "\" is longer than 255 bytes");
    // If the folded name is already present, emplace leaves the first entry in place, and the
    // error can quote both spellings: "Read.txt" and "read.TXT" in one folder are refused.
    const auto [at, fresh] = seen.emplace(foldedName(child.name), &child);
    if (!fresh)
      throw Error("two names in " + (where.empty() ? std::string("the volume's root") : where) +
                  " are the same to APFS (which ignores case and composition): \"" +
                  at->second->name + "\" and \"" + child.name + "\"");
    mItems.push_back({&child, folder.cnid});
    if (child.kind == Kind::Folder) {
      ++mFolders;
      collect(child, where.empty() ? child.name : where + "/" + child.name);
    } else if (child.kind == Kind::Symlink) {
      ++mSymlinks;
    } else {
      ++mFiles;
    }
  }
}

// Adds the entry that lets a folder find a child: the key holds the parent's id and the name, the
// value the child's id. The child's inode is a separate record from addInode().
void Writer::addDirRecord(std::vector<FsRecord> &out, uint64_t parent, const std::string &name,
                          uint64_t id, uint16_t kind, uint64_t added) const {
  // The hash is taken from the folded name while the key stores the name as given, so spellings
  // that fold alike hash alike but keep their form.
  const uint32_t hash = nameHash(foldedName(name));
  TreeRecord r;
  r.key.resize(drec::kNameAt);
  storeLE64(&r.key[0], keyHeader(parent, rec::kDirRecord));
  // One 32-bit word holds the hash above the length. The length counts the NUL, so "root" is
  // stored as 5, and the name limit in collect() keeps it at 256 or less.
  storeLE32(&r.key[drec::kNameLengthAndHashAt],
            hash << drec::kHashShift | uint32_t(name.size() + 1));
  const Block n = nulTerminated(name);
  r.key.insert(r.key.end(), n.begin(), n.end());
  r.value.resize(drec::kSize);
  storeLE64(&r.value[drec::kFileIdAt], id);
  storeLE64(&r.value[drec::kDateAddedAt], added);
  storeLE16(&r.value[drec::kFlagsAt], kind);
  // Only the hash goes into the sort number, without the length; names with equal hashes are then
  // ordered by their bytes.
  out.push_back({parent, rec::kDirRecord, uint64_t(hash) << drec::kHashShift, name, std::move(r)});
}

// An extended attribute of `id`.
FsRecord xattrRecord(uint64_t id, const std::string &name, uint16_t flags, const Block &data) {
  TreeRecord x;
  x.key.resize(xattr::kNameAt);
  storeLE64(&x.key[0], keyHeader(id, rec::kXattr));
  storeLE16(&x.key[xattr::kNameLengthAt], uint16_t(name.size() + 1));
  const Block n = nulTerminated(name);
  x.key.insert(x.key.end(), n.begin(), n.end());
  x.value.resize(xattr::kDataAt);
  storeLE16(&x.value[xattr::kFlagsAt], flags);
  storeLE16(&x.value[xattr::kLengthAt], uint16_t(data.size()));
  x.value.insert(x.value.end(), data.begin(), data.end());
  return {id, rec::kXattr, 0, name, std::move(x)};
}

// The data stream of file `id`: its id record and its one extent.
void addDataStream(std::vector<FsRecord> &out, uint64_t id, const Item &item) {
  TreeRecord s;
  s.key.resize(8);
  storeLE64(&s.key[0], keyHeader(id, rec::kDstreamId));
  s.value.resize(dstream::kIdValueSize);
  storeLE32(&s.value[dstream::kRefCountAt], 1);
  out.push_back({id, rec::kDstreamId, 0, {}, std::move(s)});
  TreeRecord x;
  x.key.resize(dstream::kExtentKeySize);
  storeLE64(&x.key[0], keyHeader(id, rec::kFileExtent));
  storeLE64(&x.key[dstream::kExtentOffsetAt], 0);
  x.value.resize(dstream::kExtentValueSize, 0);
  // The length is in bytes but covers whole blocks, whereas the position stored next is a block
  // number.
  storeLE64(&x.value[dstream::kExtentLengthAt], item.blocks * kBlockSize);
  storeLE64(&x.value[dstream::kExtentBlockAt], item.start);
  out.push_back({id, rec::kFileExtent, 0, {}, std::move(x)});
}

// Adds the inode and whatever belongs to it: Finder info, a link target, a data stream. The item
// is null for the two fixed folders, which have no contents to place.
void Writer::addInode(std::vector<FsRecord> &out, const SourceEntry &e, uint64_t id,
                      uint64_t parent, const std::string &name, const Item *item) const {
  const bool folder = e.kind == Kind::Folder;
  // These are the POSIX file type bits for a directory, a regular file and a symbolic link.
  const uint16_t typeBits = folder ? 0040000 : e.kind == Kind::File ? 0100000 : 0120000;
  std::vector<ExtendedField> fields{{inode::kNameField, inode::kDoNotCopy, nulTerminated(name)}};
  // An empty file gets neither this field nor stream records; the same test at the end of the
  // method keeps the two in step.
  if (item && item->blocks) {
    Block stream(inode::kDstreamSize, 0);
    // The exact size tells readers where the contents end inside the last block; the allocated
    // size is rounded up. With blocks of 4096 bytes, a file of 5000 bytes would store 5000 and
    // 8192.
    storeLE64(&stream[inode::kDstreamSizeAt], e.size);
    storeLE64(&stream[inode::kDstreamAllocatedAt], item->blocks * kBlockSize);
    fields.push_back({inode::kDstreamField, inode::kSystemField, std::move(stream)});
  }
  const Block xfields = extendedFields(fields);
  TreeRecord r;
  r.key.resize(8);
  storeLE64(&r.key[0], keyHeader(id, rec::kInode));
  r.value.resize(inode::kSize, 0);
  uint8_t *v = r.value.data();
  storeLE64(v + inode::kParentAt, parent);
  // Ties the inode to its stream: the stream and extent records use this id in their keys.
  storeLE64(v + inode::kPrivateIdAt, id);
  storeLE64(v + inode::kCreateAt, nanosFromHfs(e.createDate));
  storeLE64(v + inode::kModifyAt, nanosFromUnix(e.modified));
  // A change or access time of 0 counts as not given and falls back to the modification time.
  storeLE64(v + inode::kChangeAt, nanosFromUnix(e.changed ? e.changed : e.modified));
  storeLE64(v + inode::kAccessAt, nanosFromUnix(e.accessed ? e.accessed : e.modified));
  // The flag announces the Finder info attribute, so its condition must match the one that adds
  // the attribute below.
  storeLE64(v + inode::kFlagsAt, e.finderFlags ? inode::kHasFinderInfo : 0);
  // One field with two meanings: the number of entries for a folder, the number of hard links,
  // here 1, for anything else.
  storeLE32(v + inode::kChildrenAt, folder ? uint32_t(e.children.size()) : 1);
  storeLE32(v + inode::kOwnerAt, id == rec::kRootFolder ? kRootOwner : kOwner);
  storeLE32(v + inode::kGroupAt, id == rec::kRootFolder ? kRootGroup : kGroup);
  // The mask keeps permission, set-id and sticky bits and drops any type bits in the caller's
  // mode: 0100644 on a folder becomes 0040755 only if the permissions say so, here 0040644.
  storeLE16(v + inode::kModeAt, uint16_t(typeBits | (e.mode & 07777)));
  r.value.insert(r.value.end(), xfields.begin(), xfields.end());
  out.push_back({id, rec::kInode, 0, {}, std::move(r)});

  // Finder flags are big-endian, unlike the little-endian fields around them.
  if (e.finderFlags) {
    Block info(xattr::kFinderInfoSize, 0);
    storeBE16(&info[xattr::kFinderFlagsAt], e.finderFlags);
    out.push_back(xattrRecord(id, xattr::kFinderInfo, xattr::kEmbedded, info));
  }
  // The link target lives in an attribute, NUL included; placeContents() gives symlinks no blocks.
  if (e.kind == Kind::Symlink)
    out.push_back(xattrRecord(id, xattr::kSymlink, xattr::kEmbedded | xattr::kFileSystemOwned,
                              nulTerminated(e.linkTarget)));
  if (item && item->blocks)
    addDataStream(out, id, *item);
}

// Collects the records of the two fixed folders and of all items, sorts them, and hands on the
// bare tree records. Sorting must wait until the end because one item adds records under two ids:
// its parent's and its own.
std::vector<TreeRecord> Writer::fsRecords() const {
  std::vector<FsRecord> all;
  const uint64_t created = nanosFromHfs(mRoot.createDate);
  // A stand-alone entry for the volume's private folder, which isn't in the caller's tree; it
  // borrows the root's dates.
  SourceEntry privateFolder;
  privateFolder.kind = Kind::Folder;
  privateFolder.mode = 0755;
  privateFolder.modified = mRoot.modified;
  privateFolder.createDate = mRoot.createDate;
  // The root and the private folder are siblings under a parent id that has no inode of its own
  // here.
  addDirRecord(all, rec::kRootParent, "root", rec::kRootFolder, drec::kFolder, created);
  addDirRecord(all, rec::kRootParent, "private-dir", rec::kPrivateFolder, drec::kFolder, created);
  addInode(all, mRoot, rec::kRootFolder, rec::kRootParent, "root", nullptr);
  Block purgeable(4);
  storeLE32(purgeable.data(), kPurgeableDrecsFixed);
  all.push_back(
      xattrRecord(rec::kRootFolder, xattr::kPurgeableDrecsFixed, xattr::kEmbedded, purgeable));
  addInode(all, privateFolder, rec::kPrivateFolder, rec::kRootParent, "private-dir", nullptr);
  for (const Item &item : mItems) {
    const SourceEntry &e = *item.entry;
    const uint16_t kind = e.kind == Kind::Folder ? drec::kFolder
                          : e.kind == Kind::File ? drec::kFile
                                                 : drec::kSymlink;
    addDirRecord(all, item.parent, e.name, e.cnid, kind, nanosFromHfs(e.createDate));
    addInode(all, e, e.cnid, item.parent, e.name, &item);
  }
  std::sort(all.begin(), all.end());
  std::vector<TreeRecord> records;
  records.reserve(all.size());
  // Moving the records out leaves the sort fields behind; the order now lives in the vector alone.
  for (FsRecord &r : all)
    records.push_back(std::move(r.record));
  return records;
}

// Writes the object map's header, which points to a tree that is already laid out. The map is a
// physical object, so its id equals its block number.
void Writer::writeOmap(uint64_t objectBlock, uint64_t treeRoot, bool container) {
  Block b = newObject(objectBlock, type::kPhysical | type::kOmap);
  storeLE32(&b[omap::kFlagsAt], container ? omap::kManuallyManaged : 0);
  storeLE32(&b[omap::kTreeTypeAt], type::kPhysical | type::kBtree);
  storeLE32(&b[omap::kSnapshotTreeTypeAt], type::kPhysical | type::kBtree);
  storeLE64(&b[omap::kTreeOidAt], treeRoot);
  sealObject(b.data(), b.size());
  write(objectBlock, b);
}

// The end of the used blocks must be final here: the totals and the chunk bitmaps are both derived
// from it.
void Writer::writeSpaceman(const Geometry &g, uint64_t usedEnd) {
  writeSpacemanObject(g, usedEnd);
  writeInternalPoolBitmap(g);
  writeChunkInfo(g, usedEnd);
  writeReaper(g);
  writeFreeQueues(g);
}

// Describes the device, the internal pool and the free queues in one object that may span several
// blocks. Its variable-length tables sit at offsets that Geometry chose, and each offset is also
// stored for readers.
void Writer::writeSpacemanObject(const Geometry &g, uint64_t usedEnd) {
  Block s = newObject(kSpacemanOid, type::kEphemeral | type::kSpaceman, 0,
                      size_t(g.spacemanBlocks) * kBlockSize);
  storeLE32(&s[sm::kBlockSizeAt], kBlockSize);
  storeLE32(&s[sm::kBlocksPerChunkAt], kBlocksPerChunk);
  storeLE32(&s[sm::kChunksPerCibAt], kChunksPerCib);
  storeLE32(&s[sm::kCibsPerCabAt], kCibsPerCab);
  uint8_t *main = &s[sm::kDeviceAt];
  storeLE64(main + sm::kDevBlockCountAt, g.blocks);
  storeLE64(main + sm::kDevChunkCountAt, g.chunks);
  storeLE32(main + sm::kDevCibCountAt, uint32_t(g.cibs));
  // Equals the sum of the free counts in the chunk-info blocks, as both come from the same used
  // end. checkRoom() has ensured that the difference isn't negative.
  storeLE64(main + sm::kDevFreeCountAt, g.blocks - usedEnd);
  storeLE32(main + sm::kDevAddrOffsetAt, g.cibAddressesAt);
  uint8_t *tier2 = main + sm::kDeviceSize; // no second device: its (empty) list follows ours
  // The list begins right after our own, which takes 8 bytes per chunk-info block.
  storeLE32(tier2 + sm::kDevAddrOffsetAt, g.cibAddressesAt + uint32_t(8 * g.cibs));
  storeLE32(&s[sm::kIpTxMultiplierAt], kIpTxMultiplier);
  storeLE64(&s[sm::kIpBlockCountAt], g.ipBlocks);
  storeLE32(&s[sm::kIpBmSizeAt], g.ipBitmapSize);
  storeLE32(&s[sm::kIpBmBlockCountAt], g.ipBitmapBlocks);
  storeLE64(&s[sm::kIpBmBaseAt], g.ipBitmapBase);
  storeLE64(&s[sm::kIpBaseAt], g.ipBase);
  uint8_t *ipQueue = &s[sm::kFreeQueueAt];
  storeLE64(ipQueue + sm::kFqTreeOidAt, kIpQueueOid);
  storeLE16(ipQueue + sm::kFqNodeLimitAt, ipQueueNodeLimit(g.chunks));
  uint8_t *mainQueue = ipQueue + sm::kFreeQueueSize;
  storeLE64(mainQueue + sm::kFqTreeOidAt, kMainQueueOid);
  storeLE16(mainQueue + sm::kFqNodeLimitAt, mainQueueNodeLimit(g.blocks));
  // The internal pool's bitmaps form a ring of 16 copies; the first is current.
  storeLE16(&s[sm::kIpBmFreeHeadAt], uint16_t(g.ipBitmapSize));
  // Head and tail bound the chain of free bitmap blocks. With a bitmap of 1 block and 16 blocks in
  // the ring, the head is 1 and the tail 15.
  storeLE16(&s[sm::kIpBmFreeTailAt], uint16_t(g.ipBitmapBlocks - 1));
  storeLE32(&s[sm::kIpBmXidOffsetAt], sm::kIpXidsAt);
  storeLE32(&s[sm::kIpBitmapOffsetAt], g.ipBitmapOffsetsAt);
  storeLE32(&s[sm::kIpBmFreeNextOffsetAt], g.ipFreeNextAt);
  for (uint32_t i = 0; i < g.ipBitmapSize; ++i) {
    storeLE64(&s[sm::kIpXidsAt + 8 * i], kXid);
    storeLE16(&s[g.ipBitmapOffsetsAt + 2 * i], uint16_t(i));
  }
  for (uint32_t i = 0; i < g.ipBitmapBlocks; ++i) {
    // Each free block names the next. In the same example blocks 1 to 14 point to 2 to 15, while
    // block 0, in use, and block 15, the end of the chain, hold 0xffff.
    const bool listed = i >= g.ipBitmapSize && i + 1 < g.ipBitmapBlocks;
    storeLE16(&s[g.ipFreeNextAt + 2 * i], listed ? uint16_t(i + 1) : 0xffff);
  }
  for (uint64_t c = 0; c < g.cibs; ++c)
    storeLE64(&s[g.cibAddressesAt + 8 * c], g.firstCib() + c);
  sealObject(s.data(), s.size());
  write(g.spacemanBlock(), s);
}

// The chunk bitmaps and chunk-info blocks at the internal pool's start are in use.
void Writer::writeInternalPoolBitmap(const Geometry &g) {
  // The pool holds one bitmap block per chunk, then the chunk-info blocks, without a gap. With 3
  // chunks and 1 chunk-info block the first byte is 0x0f.
  Block ipBitmap(size_t(g.ipBitmapSize) * kBlockSize, 0);
  for (uint64_t i = 0; i < g.chunks + g.cibs; ++i)
    ipBitmap[i / 8] |= uint8_t(1u << (i % 8));
  write(g.ipBitmapBase, ipBitmap);
}

// Chunk bitmaps (blocks [0, usedEnd) are in use) and the chunk-info blocks over them.
void Writer::writeChunkInfo(const Geometry &g, uint64_t usedEnd) {
  // Each chunk-info block covers the next kChunksPerCib chunks; the last one may cover fewer.
  for (uint64_t cib = 0; cib < g.cibs; ++cib) {
    Block info = newObject(g.firstCib() + cib, type::kPhysical | type::kChunkInfoBlock);
    storeLE32(&info[sm::kCibIndexAt], uint32_t(cib));
    uint32_t count = 0;
    for (uint64_t c = cib * kChunksPerCib; c < g.chunks && count < kChunksPerCib; ++c, ++count) {
      const uint64_t first = c * kBlocksPerChunk;
      // The last chunk ends with the device and may be shorter than the others.
      const uint64_t blocks = std::min<uint64_t>(kBlocksPerChunk, g.blocks - first);
      // Splits the used range among the chunks. If chunks had 100 blocks and the used end were
      // 250, they would get 100, 100, 50 and then 0. The first test keeps the unsigned subtraction
      // from wrapping.
      const uint64_t used = usedEnd > first ? std::min(usedEnd - first, blocks) : 0;
      uint8_t *ci = &info[sm::kCibEntriesAt + sm::kChunkInfoSize * count];
      storeLE64(ci + sm::kCiXidAt, kXid);
      storeLE64(ci + sm::kCiAddressAt, first);
      storeLE32(ci + sm::kCiBlockCountAt, uint32_t(blocks));
      storeLE32(ci + sm::kCiFreeCountAt, uint32_t(blocks - used));
      // The bitmap of chunk c is block c of the internal pool, the same layout that
      // writeInternalPoolBitmap() marks as used.
      storeLE64(ci + sm::kCiBitmapAt, g.ipBase + c);
      if (used)
        write(g.ipBase + c, chunkBitmap(used));
    }
    // Stored after the loop, when the number of entries is known, and before the checksum.
    storeLE32(&info[sm::kCibCountAt], count);
    sealObject(info.data(), info.size());
    write(g.firstCib() + cib, info);
  }
}

void Writer::writeReaper(const Geometry &g) {
  Block r = newObject(kReaperOid, type::kEphemeral | type::kReaper);
  storeLE64(&r[reaper::kNextReapIdAt], 1);
  storeLE32(&r[reaper::kFlagsAt], reaper::kBhm);
  // The state buffer takes the rest of the block after the header.
  storeLE32(&r[reaper::kStateBufferSizeAt], kBlockSize - reaper::kStateBufferAt);
  sealObject(r.data(), r.size());
  write(g.reaperBlock(), r);
}

// Both free queues are empty.
void Writer::writeFreeQueues(const Geometry &g) {
  TreeSpec queue;
  queue.storage = type::kEphemeral;
  queue.subtype = type::kFreeQueue;
  queue.treeFlags = btn::kTreeEphemeral | btn::kTreeGhosts;
  queue.fixedSize = true;
  queue.keySize = sm::kFqKeySize;
  queue.valueSize = sm::kFqValueSize;
  queue.minLongestKey = sm::kFqKeySize;
  queue.minLongestValue = sm::kFqValueSize;
  for (const uint64_t oid : {kIpQueueOid, kMainQueueOid}) {
    // An empty tree needs just its root node, so a function that returns the same id each time
    // will do. A queue with several nodes would need distinct ids and blocks.
    const auto nodes = buildTree({}, queue, [oid] { return oid; });
    write(oid == kIpQueueOid ? g.ipQueueBlock() : g.mainQueueBlock(), nodes.back().block);
  }
}
// Writes the map of the ephemeral objects before the superblock that makes the checkpoint usable.
void Writer::writeCheckpoint(const Geometry &g, uint64_t nextOid) {
  writeCheckpointMap(g);
  writeSuperblock(g, nextOid);
}

// The one checkpoint's map of the ephemeral objects.
void Writer::writeCheckpointMap(const Geometry &g) {
  Block map = newObject(g.descBase, type::kPhysical | type::kCheckpointMap);
  storeLE32(&map[cpm::kFlagsAt], cpm::kLast);
  struct Mapping {
    uint32_t type, subtype, size;
    uint64_t oid, block;
  };
  // Ephemeral objects are known by id, so a reader needs this table to find their blocks. The
  // sizes are in bytes, and the spaceman's covers all its blocks. A new ephemeral object needs an
  // entry here.
  const Mapping mappings[] = {
      {type::kEphemeral | type::kReaper, 0, kBlockSize, kReaperOid, g.reaperBlock()},
      {type::kEphemeral | type::kSpaceman, 0, g.spacemanBlocks * kBlockSize, kSpacemanOid,
       g.spacemanBlock()},
      {type::kEphemeral | type::kBtree, type::kFreeQueue, kBlockSize, kIpQueueOid,
       g.ipQueueBlock()},
      {type::kEphemeral | type::kBtree, type::kFreeQueue, kBlockSize, kMainQueueOid,
       g.mainQueueBlock()},
  };
  uint32_t count = 0;
  for (const Mapping &m : mappings) {
    uint8_t *at = &map[cpm::kMapAt + cpm::kMappingSize * count++];
    storeLE32(at + cpm::kTypeAt, m.type);
    storeLE32(at + cpm::kSubtypeAt, m.subtype);
    storeLE32(at + cpm::kSizeAt, m.size);
    storeLE64(at + cpm::kOidAt, m.oid);
    storeLE64(at + cpm::kPaddrAt, m.block);
  }
  storeLE32(&map[cpm::kCountAt], count);
  sealObject(map.data(), map.size());
  write(g.descBase, map);
}

// The container superblock, in the checkpoint and at block 0.
void Writer::writeSuperblock(const Geometry &g, uint64_t nextOid) {
  // Fills the superblock once and writes the same sealed bytes twice, so both copies carry the
  // same checksum and transaction.
  Block nxsb = newObject(kContainerOid, type::kEphemeral | type::kContainer);
  storeLE32(&nxsb[nx::kMagicAt], nx::kMagic);
  storeLE32(&nxsb[nx::kBlockSizeAt], kBlockSize);
  storeLE64(&nxsb[nx::kBlockCountAt], g.blocks);
  storeLE64(&nxsb[nx::kIncompatAt], nx::kIncompatVersion2);
  std::copy(mContainerUuid, mContainerUuid + 16, &nxsb[nx::kUuidAt]);
  storeLE64(&nxsb[nx::kNextOidAt], nextOid);
  // Everything here is written in transaction kXid, so the next one is free for the first change.
  storeLE64(&nxsb[nx::kNextXidAt], kXid + 1);
  storeLE32(&nxsb[nx::kDescBlocksAt], g.descBlocks);
  storeLE32(&nxsb[nx::kDataBlocksAt], g.dataBlocks);
  storeLE64(&nxsb[nx::kDescBaseAt], g.descBase);
  storeLE64(&nxsb[nx::kDataBaseAt], g.dataBase);
  // The map is at index 0 of the descriptor area and the superblock at 1, so the next checkpoint
  // begins at 2.
  storeLE32(&nxsb[nx::kDescNextAt], 2);
  storeLE32(&nxsb[nx::kDescLenAt], 2); // the map and this superblock's copy
  storeLE32(&nxsb[nx::kDataNextAt], g.ephemeralBlocks());
  storeLE32(&nxsb[nx::kDataLenAt], g.ephemeralBlocks());
  storeLE64(&nxsb[nx::kSpacemanOidAt], kSpacemanOid);
  storeLE64(&nxsb[nx::kOmapOidAt], g.containerOmapBlock());
  storeLE64(&nxsb[nx::kReaperOidAt], kReaperOid);
  storeLE32(&nxsb[nx::kMaxFileSystemsAt], maxVolumes(g.blocks));
  storeLE64(&nxsb[nx::kFsOidAt], kVolumeOid);
  storeLE64(&nxsb[nx::kEphemeralInfoAt], ephemeralInfo(g.blocks));
  storeLE64(&nxsb[nx::kNewestMountedVersionAt], kNewestMountedVersion);
  sealObject(nxsb.data(), nxsb.size());
  write(g.descBase + 1, nxsb);
  // Comes last in the whole run, so an Error thrown earlier leaves block 0 without this
  // superblock.
  write(0, nxsb);
}

// Ties the volume together: it points to the roots of its trees and to its object map, and records
// counts, dates and names. It needs the finished trees, whose last node is the root.
void Writer::writeVolume(const Geometry &g, const Trees &trees, uint64_t allocated) {
  Block v = newObject(kVolumeOid, type::kVirtual | type::kVolume);
  storeLE32(&v[apsb::kMagicAt], apsb::kMagic);
  storeLE64(&v[apsb::kFeaturesAt], apsb::kHardlinkMaps);
  storeLE64(&v[apsb::kIncompatAt], apsb::kCaseInsensitive);
  storeLE64(&v[apsb::kUnmountTimeAt], mNow);
  storeLE64(&v[apsb::kAllocCountAt], allocated);
  uint8_t *crypto = &v[apsb::kMetaCryptoAt];
  storeLE16(crypto + apsb::kCryptoMajorAt, kCryptoMajorVersion);
  storeLE32(crypto + apsb::kCryptoClassAt, kProtectionClassF);
  storeLE32(crypto + apsb::kCryptoOsVersionAt, kOsVersion);
  storeLE16(crypto + apsb::kCryptoKeyRevisionAt, 1);
  storeLE32(&v[apsb::kRootTreeTypeAt], type::kVirtual | type::kBtree);
  storeLE32(&v[apsb::kExtentRefTreeTypeAt], type::kPhysical | type::kBtree);
  storeLE32(&v[apsb::kSnapMetaTreeTypeAt], type::kPhysical | type::kBtree);
  storeLE64(&v[apsb::kOmapOidAt], g.volumeOmapBlock());
  // This id is virtual and has to be looked up in the volume's object map; the ids of the next two
  // trees are block numbers.
  storeLE64(&v[apsb::kRootTreeOidAt], trees.fs.back().oid);
  storeLE64(&v[apsb::kExtentRefTreeOidAt], trees.extentRefs.back().oid);
  storeLE64(&v[apsb::kSnapMetaTreeOidAt], trees.snapshots.back().oid);
  storeLE64(&v[apsb::kNextObjIdAt], mNextCnid);
  storeLE64(&v[apsb::kNumFilesAt], mFiles);
  // Leaves out the root folder, which collect() doesn't count.
  storeLE64(&v[apsb::kNumDirectoriesAt], mFolders);
  storeLE64(&v[apsb::kNumSymlinksAt], mSymlinks);
  storeLE64(&v[apsb::kTotalAllocatedAt], allocated);
  std::copy(mVolumeUuid, mVolumeUuid + 16, &v[apsb::kUuidAt]);
  storeLE64(&v[apsb::kLastModTimeAt], mNow);
  storeLE64(&v[apsb::kFsFlagsAt], apsb::kUnencrypted);
  uint8_t *formattedBy = &v[apsb::kFormattedByAt];
  // The NUL is not copied; the zeroed block already ends the string.
  std::copy(kFormattedBy, kFormattedBy + sizeof kFormattedBy - 1,
            formattedBy + apsb::kModifierIdAt);
  // The creation date, kept in local time by the caller, is stored in GMT.
  storeLE64(formattedBy + apsb::kModifierTimeAt,
            nanosFromHfs(uint32_t(int64_t(mOptions.createDate) - localOffset())));
  storeLE64(formattedBy + apsb::kModifierXidAt, kFormatXid);
  uint8_t *modifiedBy = &v[apsb::kModifiedByAt];
  std::copy(kModifiedBy, kModifiedBy + sizeof kModifiedBy - 1, modifiedBy + apsb::kModifierIdAt);
  storeLE64(modifiedBy + apsb::kModifierTimeAt, mNow);
  storeLE64(modifiedBy + apsb::kModifierXidAt, kXid);
  // prepare() has limited the name to 255 bytes, and the zeroed block supplies the NUL.
  std::copy(mOptions.volumeName.begin(), mOptions.volumeName.end(), &v[apsb::kVolNameAt]);
  storeLE32(&v[apsb::kNextDocIdAt], 3);
  // No inode was ever cloned: the epoch is the first id the volume gave out.
  storeLE64(&v[apsb::kCloneinfoIdEpochAt], rec::kFirstUserId);
  storeLE64(&v[apsb::kCloneinfoXidAt], kXid);
  storeLE32(&v[apsb::kFextTreeTypeAt], type::kPhysical | type::kBtree);
  storeLE32(&v[apsb::kReservedTypeAt], type::kPhysical | type::kBtree);
  sealObject(v.data(), v.size());
  write(g.volumeBlock(), v);
}

// Runs before anything is laid out, so bad names or options fail before the device is touched. Ids
// come before collect(), which copies each folder's id into its items.
void Writer::prepare() {
  if (mOptions.volumeName.empty())
    throw Error("the volume name is empty");
  if (mOptions.volumeName.size() > 255)
    throw Error("the volume name is longer than 255 bytes");
  foldedName(mOptions.volumeName); // must be UTF-8
  // A date of 0 means now. It is made in local time like a date from the caller, since
  // writeVolume() subtracts the local offset from either.
  if (mOptions.createDate == 0)
    mOptions.createDate = volume::hfsDate(std::time(nullptr) + localOffset());
  mNow = nanosFromUnix(std::time(nullptr));
  randomUuid(mContainerUuid);
  randomUuid(mVolumeUuid);
  mNextCnid = volume::assignIds(mRoot, mOptions.nextCnid);
  collect(mRoot, "");
}

// Places files one after another, each from a block boundary. From cursor 100, files of 3 blocks,
// 0 bytes and 2 blocks give starts 100 and 103 and a return value of 105; the empty file keeps its
// zeroes.
uint64_t Writer::placeContents(uint64_t cursor) {
  for (Item &item : mItems) {
    if (item.entry->kind != Kind::File || item.entry->size == 0)
      continue;
    item.start = cursor;
    item.blocks = blocksFor(item.entry->size);
    cursor += item.blocks;
  }
  return cursor;
}

// Records which stream owns each run of blocks. Keys are start blocks, and as placeContents() went
// through the items in this same order, they already ascend and need no sorting.
std::vector<TreeRecord> Writer::extentRefRecords() const {
  std::vector<TreeRecord> extents;
  for (const Item &item : mItems) {
    if (!item.blocks)
      continue;
    TreeRecord r{Block(pext::kKeySize), Block(pext::kValueSize, 0)};
    storeLE64(&r.key[0], keyHeader(item.start, rec::kExtent));
    // The block count and the kind of extent share one word, with the kind in the high bits.
    storeLE64(&r.value[pext::kLengthAt], item.blocks | pext::kKindNew << pext::kKindShift);
    storeLE64(&r.value[pext::kOwnerAt], item.entry->cnid);
    storeLE32(&r.value[pext::kRefCountAt], 1);
    extents.push_back(std::move(r));
  }
  return extents;
}

// The order matters: the volume's object map lists the file-system nodes, so that tree must be
// built first. Each new node takes a block from the caller's cursor, which ends after the last
// one.
Writer::Trees Writer::buildTrees(const Geometry &g, uint64_t &cursor) const {
  Trees t;
  uint64_t nextVirtual = kFirstTreeOid;
  TreeSpec fsSpec;
  fsSpec.storage = type::kVirtual;
  fsSpec.subtype = type::kFsTree;
  fsSpec.treeFlags = btn::kTreeUnaligned;
  // A node gets two numbers: a virtual id, which other nodes use to refer to it, and a block,
  // which the object map supplies. Both advance by one per node.
  t.fs = buildTree(fsRecords(), fsSpec, [&] {
    t.fsBlocks.emplace_back(nextVirtual, cursor++);
    return nextVirtual++;
  });
  t.nextVirtual = nextVirtual;

  TreeSpec physical;
  physical.storage = type::kPhysical;
  physical.treeFlags = btn::kTreePhysical | btn::kTreeUnaligned;
  physical.subtype = type::kExtentRefTree;
  // For physical trees the returned id is the node's block number itself, so no map entry is
  // needed.
  t.extentRefs = buildTree(extentRefRecords(), physical, [&] { return cursor++; });
  physical.subtype = type::kSnapMetaTree;
  t.snapshots = buildTree({}, physical, [&] { return cursor++; });

  TreeSpec omapSpec;
  omapSpec.storage = type::kPhysical;
  omapSpec.subtype = type::kOmap;
  omapSpec.treeFlags = btn::kTreePhysical;
  omapSpec.fixedSize = true;
  omapSpec.keySize = omap::kKeySize;
  omapSpec.valueSize = omap::kValueSize;
  std::vector<TreeRecord> volumeMap;
  // Virtual ids were given out in ascending order, so these records are already sorted by key.
  for (const auto &[oid, block] : t.fsBlocks)
    volumeMap.push_back(omapRecord(oid, block));
  t.volumeOmap = buildTree(volumeMap, omapSpec, [&] { return cursor++; });
  // This tree has a fixed place after its object map and holds a single record, the volume's, so
  // one node and a constant id are enough.
  const uint64_t containerOmapRoot = g.containerOmapBlock() + 1;
  t.containerOmap = buildTree({omapRecord(kVolumeOid, g.volumeBlock())}, omapSpec,
                              [&] { return containerOmapRoot; });
  return t;
}

// Runs after the trees are built, because only then is their size known, and before the first
// write.
void Writer::checkRoom(const Geometry &g, uint64_t usedEnd) const {
  const uint64_t reserve = blocksFor(mOptions.reserveBytes);
  if (usedEnd + reserve > g.blocks) {
    // The need is rounded up to whole megabytes and the size below is rounded down, so the message
    // doesn't understate the shortage.
    const uint64_t needMB = ((usedEnd + reserve) * kBlockSize + (1 << 20) - 1) >> 20;
    throw Error("the contents need " + std::to_string(needMB) + " MB but the volume holds only " +
                std::to_string(mOptions.size >> 20) + " MB");
  }
}

void Writer::writeTrees(const Geometry &g, const Trees &t) {
  // File-system nodes carry virtual ids, so their blocks come from fsBlocks; for the trees below
  // the id is the block.
  for (size_t i = 0; i < t.fs.size(); ++i)
    write(t.fsBlocks[i].second, t.fs[i].block);
  for (const auto *nodes : {&t.extentRefs, &t.snapshots, &t.volumeOmap})
    for (const TreeNode &n : *nodes)
      write(n.oid, n.block);
  write(t.containerOmap.back().oid, t.containerOmap.back().block);
  writeOmap(g.containerOmapBlock(), t.containerOmap.back().oid, true);
  writeOmap(g.volumeOmapBlock(), t.volumeOmap.back().oid, false);
}

// The cursor is the thread through the layout: contents first, then tree nodes. After buildTrees()
// it is the end of all used blocks and must not move again, as the space check and the spaceman
// rely on it.
uint32_t Writer::run() {
  prepare();
  const Geometry g = Geometry::forSize(mOptions.size);
  // The trees are laid out after the contents: physical nodes are numbered by their block.
  uint64_t cursor = placeContents(g.contentStart);
  const uint64_t contentBlocks = cursor - g.contentStart;
  const Trees trees = buildTrees(g, cursor);
  checkRoom(g, cursor);

  // Each copy gets the byte range of its whole blocks, so the end may lie beyond the file's exact
  // size.
  std::vector<volume::ContentCopy> copies;
  for (const Item &item : mItems)
    if (item.blocks)
      copies.push_back(
          {item.entry, item.start * kBlockSize, (item.start + item.blocks) * kBlockSize});
  volume::copyContents(copies, mDevice);
  writeTrees(g, trees);
  // Counts the volume's own blocks; the nodes of the container's object map are left out.
  const uint64_t allocated = trees.fs.size() + trees.extentRefs.size() + trees.snapshots.size() +
                             trees.volumeOmap.size() + 1 + contentBlocks;
  writeVolume(g, trees, allocated);
  writeSpaceman(g, cursor);
  writeCheckpoint(g, trees.nextVirtual);
  return mNextCnid;
}

} // namespace

// The options are copied into the writer, so a creation date filled in there doesn't reach the
// caller, but the ids given to the tree's entries do.
uint32_t writeContainer(SourceEntry &root, const ContainerOptions &options, BlockDevice &device) {
  return Writer(root, options, device).run();
}

// Estimates generously without building anything; Writer::checkRoom() makes the exact test later.
// Folders wait on an explicit stack, so deep nesting costs no call depth.
uint64_t containerSizeFor(const SourceEntry &root) {
  std::vector<const SourceEntry *> pending{&root};
  uint64_t bytes = 0;
  while (!pending.empty()) {
    const SourceEntry *e = pending.back();
    pending.pop_back();
    // Allows 512 bytes per entry for its records, on top of its contents in whole blocks.
    bytes += blocksFor(e->size) * kBlockSize + 512;
    for (const SourceEntry &child : e->children)
      pending.push_back(&child);
  }
  // Adds a quarter for the trees and 16 MiB for fixed structures. A lone empty root gives 512
  // bytes, then 640, then 16777856.
  return bytes * 5 / 4 + (16u << 20);
}

} // namespace diskimage::apfs
