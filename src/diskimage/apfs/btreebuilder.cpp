#include "diskimage/apfs/btreebuilder.h"

#include "diskimage/apfs/checksum.h"
#include "diskimage/apfs/format.h"
#include "diskimage/io/error.h"

#include <algorithm>

namespace diskimage::apfs {

namespace {

constexpr size_t kUsable = kBlockSize - btn::kDataAt;
constexpr size_t kTocStep = 8; // table entries are added in steps of this many

struct Layout {
  bool fixed;
  size_t keySize, valueSize; // fixed trees only
  size_t entrySize() const { return fixed ? 4 : 8; }
  // Bytes of the table of contents for `count` records.
  size_t tableBytes(size_t count) const {
    if (fixed) // fixed trees allocate the whole table up front
      return kUsable / (keySize + valueSize + entrySize()) * entrySize();
    return std::max<size_t>(1, (count + kTocStep - 1) / kTocStep) * kTocStep * entrySize();
  }
  bool fits(size_t count, size_t keyBytes, size_t valueBytes, bool root) const {
    const size_t space = kUsable - (root ? btn::kInfoSize : 0);
    return tableBytes(count) + keyBytes + valueBytes <= space &&
           (!fixed || count <= kUsable / (keySize + valueSize + entrySize()));
  }
};

std::vector<uint8_t> makeNode(const std::vector<const TreeRecord *> &records, const Layout &layout,
                              const TreeSpec &spec, uint16_t level, bool root, uint64_t oid) {
  std::vector<uint8_t> b(kBlockSize, 0);
  const size_t table = layout.tableBytes(records.size());
  const size_t keyStart = btn::kDataAt + table;
  const size_t valueEnd = kBlockSize - (root ? btn::kInfoSize : 0);
  size_t keyAt = 0, valueAt = 0; // bytes used in each area
  for (size_t i = 0; i < records.size(); ++i) {
    const TreeRecord &r = *records[i];
    uint8_t *entry = b.data() + btn::kDataAt + i * layout.entrySize();
    std::copy(r.key.begin(), r.key.end(), b.begin() + long(keyStart + keyAt));
    valueAt += r.value.size();
    std::copy(r.value.begin(), r.value.end(), b.begin() + long(valueEnd - valueAt));
    if (layout.fixed) {
      storeLE16(entry, uint16_t(keyAt));
      storeLE16(entry + 2, uint16_t(valueAt));
    } else {
      storeLE16(entry, uint16_t(keyAt));
      storeLE16(entry + 2, uint16_t(r.key.size()));
      storeLE16(entry + 4, uint16_t(valueAt));
      storeLE16(entry + 6, uint16_t(r.value.size()));
    }
    keyAt += r.key.size();
  }
  uint16_t flags = level == 0 ? btn::kLeaf : 0;
  if (root)
    flags |= btn::kRoot;
  if (layout.fixed)
    flags |= btn::kFixedSize;
  storeLE16(&b[btn::kFlagsAt], flags);
  storeLE16(&b[btn::kLevelAt], level);
  storeLE32(&b[btn::kCountAt], uint32_t(records.size()));
  storeLE16(&b[btn::kTableAt], 0);
  storeLE16(&b[btn::kTableAt + 2], uint16_t(table));
  storeLE16(&b[btn::kFreeAt], uint16_t(keyAt));
  storeLE16(&b[btn::kFreeAt + 2], uint16_t(valueEnd - keyStart - keyAt - valueAt));
  storeLE16(&b[btn::kKeyFreeListAt], btn::kInvalidOffset);
  storeLE16(&b[btn::kValueFreeListAt], btn::kInvalidOffset);
  storeLE64(&b[obj::kOidAt], oid);
  storeLE64(&b[obj::kXidAt], kXid);
  storeLE32(&b[obj::kTypeAt], (root ? type::kBtree : type::kBtreeNode) | spec.storage);
  storeLE32(&b[obj::kSubtypeAt], spec.subtype);
  return b;
}

} // namespace

std::vector<TreeNode> buildTree(const std::vector<TreeRecord> &records, const TreeSpec &spec,
                                const std::function<uint64_t()> &nextOid) {
  const Layout leafLayout{spec.fixedSize, spec.keySize, spec.valueSize};
  const Layout indexLayout{spec.fixedSize, spec.keySize, 8};
  uint32_t longestKey = spec.minLongestKey, longestValue = spec.minLongestValue;
  for (const TreeRecord &r : records) {
    if (r.key.size() + r.value.size() + 8 > kUsable / 2)
      throw Error("an APFS record is too large for a tree node");
    longestKey = std::max(longestKey, uint32_t(r.key.size()));
    longestValue = std::max(longestValue, uint32_t(r.value.size()));
  }

  std::vector<TreeNode> nodes;
  std::vector<const TreeRecord *> current;
  for (const TreeRecord &r : records)
    current.push_back(&r);
  std::vector<TreeRecord> indexRecords[2]; // this level's and the next one's (kept alive)
  uint16_t level = 0;
  for (;;) {
    const Layout &layout = level == 0 ? leafLayout : indexLayout;
    size_t keys = 0, values = 0;
    for (const TreeRecord *r : current) {
      keys += r->key.size();
      values += r->value.size();
    }
    if (layout.fits(current.size(), keys, values, true)) {
      std::vector<uint8_t> root = makeNode(current, layout, spec, level, true, 0);
      uint8_t *info = root.data() + kBlockSize - btn::kInfoSize;
      storeLE32(info + btn::kInfoFlagsAt, spec.treeFlags);
      storeLE32(info + btn::kInfoNodeSizeAt, kBlockSize);
      storeLE32(info + btn::kInfoKeySizeAt, spec.fixedSize ? spec.keySize : 0);
      storeLE32(info + btn::kInfoValueSizeAt, spec.fixedSize ? spec.valueSize : 0);
      storeLE32(info + btn::kInfoLongestKeyAt, longestKey);
      storeLE32(info + btn::kInfoLongestValueAt, longestValue);
      storeLE64(info + btn::kInfoKeyCountAt, records.size());
      storeLE64(info + btn::kInfoNodeCountAt, nodes.size() + 1);
      const uint64_t oid = nextOid();
      storeLE64(&root[obj::kOidAt], oid);
      sealObject(root.data(), root.size());
      nodes.push_back({oid, std::move(root)});
      return nodes;
    }
    // Pack this level into full nodes, each giving one record to the level above.
    std::vector<TreeRecord> &above = indexRecords[level % 2];
    above.clear();
    for (size_t start = 0; start < current.size();) {
      size_t end = start, k = 0, v = 0;
      while (end < current.size() && layout.fits(end - start + 1, k + current[end]->key.size(),
                                                 v + current[end]->value.size(), false)) {
        k += current[end]->key.size();
        v += current[end]->value.size();
        ++end;
      }
      const std::vector<const TreeRecord *> slice(current.begin() + long(start),
                                                  current.begin() + long(end));
      const uint64_t oid = nextOid();
      std::vector<uint8_t> node = makeNode(slice, layout, spec, level, false, oid);
      sealObject(node.data(), node.size());
      nodes.push_back({oid, std::move(node)});
      TreeRecord link{current[start]->key, std::vector<uint8_t>(8)};
      storeLE64(link.value.data(), oid);
      above.push_back(std::move(link));
      start = end;
    }
    current.clear();
    for (const TreeRecord &r : above)
      current.push_back(&r);
    ++level;
  }
}

} // namespace diskimage::apfs
