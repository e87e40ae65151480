#include "diskimage/hfsplus/btreewriter.h"

#include "diskimage/hfsplus/format.h"
#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"

#include <algorithm>
#include <cstring>

namespace diskimage::hfsplus {

namespace {

struct Node {
  int8_t kind;
  uint8_t height;
  std::vector<const BTreeRecord *> records;
};

size_t recordSize(const BTreeRecord &r) {
  return (r.key.size() + r.data.size() + 1) & ~size_t(1);
}

// Packs records into nodes in order, filling each node as far as it goes.
std::vector<Node> pack(const std::vector<const BTreeRecord *> &records, int8_t kind, uint8_t height,
                       uint16_t nodeSize) {
  std::vector<Node> nodes;
  size_t used = 0;
  for (const BTreeRecord *r : records) {
    const size_t need = recordSize(*r) + 2;
    if (nodes.empty() || used + need > nodeSize) {
      nodes.push_back({kind, height, {}});
      used = btree::kDescriptorSize + 2; // the free-space offset
    }
    if (used + need > nodeSize)
      throw Error("a catalog record does not fit in a node");
    nodes.back().records.push_back(r);
    used += need;
  }
  return nodes;
}

struct Levels {
  std::vector<std::vector<Node>> levels; // leaves first
  std::vector<std::vector<BTreeRecord>> indexRecords;
};

Levels buildLevels(const std::vector<BTreeRecord> &records, const BTreeSpec &spec) {
  Levels out;
  if (records.empty())
    return out;
  std::vector<const BTreeRecord *> current;
  for (const BTreeRecord &r : records)
    current.push_back(&r);
  out.levels.push_back(pack(current, btree::kLeafNode, 1, spec.nodeSize));
  // Index records point at node numbers, which are known only once every level is counted;
  // they are filled in by writeBTree. Reserve the storage here so pointers stay valid.
  out.indexRecords.reserve(32);
  while (out.levels.back().size() > 1) {
    const std::vector<Node> &below = out.levels.back();
    out.indexRecords.emplace_back();
    std::vector<BTreeRecord> &index = out.indexRecords.back();
    for (const Node &child : below)
      index.push_back({child.records.front()->key, std::vector<uint8_t>(4, 0)});
    current.clear();
    for (const BTreeRecord &r : index)
      current.push_back(&r);
    out.levels.push_back(
        pack(current, btree::kIndexNode, uint8_t(out.levels.size() + 1), spec.nodeSize));
  }
  return out;
}

uint32_t usedNodes(const Levels &levels) {
  uint32_t n = 1;
  for (const auto &level : levels.levels)
    n += uint32_t(level.size());
  return n;
}

void encodeNode(const Node &node, uint32_t fLink, uint32_t bLink, uint16_t nodeSize, uint8_t *out) {
  std::memset(out, 0, nodeSize);
  storeBE32(out + btree::kFLinkAt, fLink);
  storeBE32(out + btree::kBLinkAt, bLink);
  out[btree::kKindAt] = uint8_t(node.kind);
  out[btree::kHeightAt] = node.height;
  storeBE16(out + btree::kNumRecordsAt, uint16_t(node.records.size()));
  uint16_t at = btree::kDescriptorSize;
  for (size_t i = 0; i < node.records.size(); ++i) {
    const BTreeRecord &r = *node.records[i];
    storeBE16(out + nodeSize - 2 * (i + 1), at);
    std::memcpy(out + at, r.key.data(), r.key.size());
    std::memcpy(out + at + r.key.size(), r.data.data(), r.data.size());
    at = uint16_t(at + recordSize(r));
  }
  storeBE16(out + nodeSize - 2 * (node.records.size() + 1), at);
}

} // namespace

uint32_t btreeNodesNeeded(const std::vector<BTreeRecord> &records, const BTreeSpec &spec) {
  return usedNodes(buildLevels(records, spec));
}

void writeBTree(const std::vector<BTreeRecord> &records, const BTreeSpec &spec, uint32_t totalNodes,
                const std::function<void(const uint8_t *node)> &emit) {
  Levels levels = buildLevels(records, spec);
  const uint32_t used = usedNodes(levels);
  const uint16_t nodeSize = spec.nodeSize;
  const uint32_t mapOffset =
      btree::kDescriptorSize + btree::kHeaderRecordSize + btree::kUserRecordSize;
  const uint32_t mapBytes = nodeSize - mapOffset - 8;
  if (totalNodes < used || totalNodes > mapBytes * 8)
    throw Error("too many entries for the volume's catalog");

  // Node numbers: header 0, then each level in turn, leaves first.
  std::vector<uint32_t> firstNode;
  uint32_t next = 1;
  for (const auto &level : levels.levels) {
    firstNode.push_back(next);
    next += uint32_t(level.size());
  }
  for (size_t l = 1; l < levels.levels.size(); ++l)
    for (size_t i = 0; i < levels.indexRecords[l - 1].size(); ++i)
      storeBE32(levels.indexRecords[l - 1][i].data.data(), firstNode[l - 1] + uint32_t(i));

  std::vector<uint8_t> node(nodeSize, 0);
  // Header node.
  uint8_t *h = node.data() + btree::kDescriptorSize;
  node[btree::kKindAt] = uint8_t(btree::kHeaderNode);
  storeBE16(node.data() + btree::kNumRecordsAt, 3);
  const uint32_t depth = uint32_t(levels.levels.size());
  storeBE16(h + btree::kTreeDepthAt, uint16_t(depth));
  storeBE32(h + btree::kRootNodeAt, depth ? firstNode.back() : 0);
  storeBE32(h + btree::kLeafRecordsAt, uint32_t(records.size()));
  storeBE32(h + btree::kFirstLeafAt, depth ? 1 : 0);
  storeBE32(h + btree::kLastLeafAt, depth ? uint32_t(levels.levels[0].size()) : 0);
  storeBE16(h + btree::kNodeSizeAt, nodeSize);
  storeBE16(h + btree::kMaxKeyLengthAt, spec.maxKeyLength);
  storeBE32(h + btree::kTotalNodesAt, totalNodes);
  storeBE32(h + btree::kFreeNodesAt, totalNodes - used);
  storeBE32(h + btree::kClumpSizeAt, spec.clumpSize);
  h[btree::kKeyCompareTypeAt] = spec.keyCompareType;
  storeBE32(h + btree::kAttributesAt, spec.attributes);
  for (uint32_t n = 0; n < used; ++n)
    node[mapOffset + n / 8] |= uint8_t(0x80 >> (n % 8));
  storeBE16(node.data() + nodeSize - 2, btree::kDescriptorSize);
  storeBE16(node.data() + nodeSize - 4, btree::kDescriptorSize + btree::kHeaderRecordSize);
  storeBE16(node.data() + nodeSize - 6, uint16_t(mapOffset));
  storeBE16(node.data() + nodeSize - 8, uint16_t(nodeSize - 8));
  emit(node.data());

  for (size_t l = 0; l < levels.levels.size(); ++l) {
    const auto &level = levels.levels[l];
    for (size_t i = 0; i < level.size(); ++i) {
      const uint32_t number = firstNode[l] + uint32_t(i);
      const uint32_t fLink = i + 1 < level.size() ? number + 1 : 0;
      const uint32_t bLink = i > 0 ? number - 1 : 0;
      encodeNode(level[i], fLink, bLink, nodeSize, node.data());
      emit(node.data());
    }
  }
  std::fill(node.begin(), node.end(), uint8_t(0));
  for (uint32_t n = used; n < totalNodes; ++n)
    emit(node.data());
}

} // namespace diskimage::hfsplus
