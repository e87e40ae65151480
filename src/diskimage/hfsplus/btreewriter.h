#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Lays out a whole HFS Plus B-tree at once from records already in key order: node 0 is the
// header node, then the leaves in order, then each index level up to the root. Index records
// carry their child's first key as stored (variable-length index keys, as the catalog uses).
namespace diskimage::hfsplus {

struct BTreeRecord {
  std::vector<uint8_t> key; // with its 16-bit key length in front
  std::vector<uint8_t> data;
};

struct BTreeSpec {
  uint16_t nodeSize = 4096;
  uint16_t maxKeyLength = 0;
  uint32_t attributes = 0;
  uint8_t keyCompareType = 0;
  uint32_t clumpSize = 0; // bytes
};

// The number of nodes the records need, the header node included.
uint32_t btreeNodesNeeded(const std::vector<BTreeRecord> &records, const BTreeSpec &spec);

// Emits every node of a tree of `totalNodes` nodes (unused ones zero-filled), in node order.
// Throws Error when the header node's map cannot describe that many nodes.
void writeBTree(const std::vector<BTreeRecord> &records, const BTreeSpec &spec, uint32_t totalNodes,
                const std::function<void(const uint8_t *node)> &emit);

} // namespace diskimage::hfsplus
