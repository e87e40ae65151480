#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Builds a whole APFS B-tree, bottom-up, from records already in key order: leaves packed
// full, index levels above them, the root last with its info footer.
namespace diskimage::apfs {

struct TreeRecord {
  std::vector<uint8_t> key, value;
};

struct TreeSpec {
  uint32_t storage = 0; // object storage flag of the nodes: physical, virtual or ephemeral
  uint32_t subtype = 0; // the tree's object subtype (object map, file system, …)
  uint32_t treeFlags = 0;
  bool fixedSize = false; // keys and values of one size each (given below)
  uint32_t keySize = 0, valueSize = 0;
  uint32_t minLongestKey = 0, minLongestValue = 0; // footer values for an empty tree
};

struct TreeNode {
  uint64_t oid = 0;
  std::vector<uint8_t> block; // checksummed
};

// `nextOid` gives each node its object id as it is finished (children before parents; the
// root comes last in the result). Throws Error when a record cannot fit in a node.
std::vector<TreeNode> buildTree(const std::vector<TreeRecord> &records, const TreeSpec &spec,
                                const std::function<uint64_t()> &nextOid);

} // namespace diskimage::apfs
