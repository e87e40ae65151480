#include "diskimage/dsstore/buddyallocator.h"
#include "diskimage/dsstore/format.h"
#include "diskimage/dsstore/store.h"

#include "diskimage/io/error.h"
#include <algorithm>

namespace diskimage::dsstore {
namespace {

const char *typeCode(Record::Type type) {
  switch (type) {
  case Record::Type::Bool:
    return "bool";
  case Record::Type::Long:
    return "long";
  case Record::Type::Shor:
    return "shor";
  case Record::Type::Blob:
    return "blob";
  case Record::Type::Type:
    return "type";
  case Record::Type::Ustr:
    return "ustr";
  case Record::Type::Comp:
    return "comp";
  case Record::Type::Dutc:
    return "dutc";
  }
  return "";
}

binary::Bytes encodeRecord(const Record &r) {
  binary::Writer w;
  w.u32(std::uint32_t(r.name.size()));
  for (char16_t c : r.name)
    w.u16(c);
  w.fourCC(r.code);
  w.fourCC(typeCode(r.type));
  switch (r.type) {
  case Record::Type::Bool:
    w.u8(r.number ? 1 : 0);
    break;
  case Record::Type::Long:
  case Record::Type::Shor:
    w.u32(std::uint32_t(r.number));
    break;
  case Record::Type::Comp:
  case Record::Type::Dutc:
    w.u64(r.number);
    break;
  case Record::Type::Blob:
    w.u32(std::uint32_t(r.bytes.size()));
    w.bytes(r.bytes);
    break;
  case Record::Type::Type:
    w.fourCC(r.fourCC);
    break;
  case Record::Type::Ustr:
    w.u32(std::uint32_t(r.text.size()));
    for (char16_t c : r.text)
      w.u16(c);
    break;
  }
  return w.take();
}

// The B-tree under construction. Records live in leaves and, as separators, in internal
// nodes: every record of child i sorts before separator i, which sorts before child i + 1.
class TreeBuilder {
public:
  explicit TreeBuilder(std::vector<binary::Bytes> records) : mRecords(std::move(records)) {}

  // Builds every level; returns the root node's index in nodes().
  std::size_t build() {
    std::vector<std::size_t> children, separators;
    buildLeaves(children, separators);
    while (children.size() > 1) {
      ++mLevels;
      buildInternal(children, separators);
    }
    return children.front();
  }

  const std::vector<binary::Bytes> &nodes() const { return mNodes; }
  std::uint32_t levels() const { return mLevels; }
  // Nodes are stored from block 2 on (block 0 is the root block, block 1 the tree header).
  static std::uint32_t blockOf(std::size_t node) { return std::uint32_t(node + 2); }

private:
  void buildLeaves(std::vector<std::size_t> &children, std::vector<std::size_t> &separators) {
    std::size_t i = 0;
    do {
      std::vector<std::size_t> inLeaf;
      std::size_t used = 8;
      while (i < mRecords.size() && used + mRecords[i].size() <= format::kPageSize) {
        used += mRecords[i].size();
        inLeaf.push_back(i++);
      }
      if (inLeaf.empty() && i < mRecords.size())
        throw Error(".DS_Store: a record is larger than a page");
      // A separator needs a record after it; otherwise the leaf gives up its last one.
      if (i + 1 == mRecords.size() && !inLeaf.empty()) {
        --i;
        inLeaf.pop_back();
      }
      children.push_back(addNode(0, {}, inLeaf));
      if (i < mRecords.size())
        separators.push_back(i++);
    } while (i < mRecords.size());
  }

  void buildInternal(std::vector<std::size_t> &children, std::vector<std::size_t> &separators) {
    std::vector<std::size_t> upChildren, upSeparators;
    std::size_t j = 0;
    while (j < children.size()) {
      std::vector<std::size_t> nodeChildren, nodeSeparators;
      std::size_t used = 8;
      while (j < separators.size() &&
             used + 4 + mRecords[separators[j]].size() <= format::kPageSize) {
        used += 4 + mRecords[separators[j]].size();
        nodeChildren.push_back(children[j]);
        nodeSeparators.push_back(separators[j]);
        ++j;
      }
      if (j < separators.size() && nodeSeparators.empty())
        throw Error(".DS_Store: a record is larger than a page");
      // The next child closes this node; its separator, if any, goes one level up.
      const std::size_t last = children[j];
      upChildren.push_back(addNode(blockOf(last), nodeChildren, nodeSeparators));
      if (j < separators.size())
        upSeparators.push_back(separators[j]);
      ++j;
    }
    children = std::move(upChildren);
    separators = std::move(upSeparators);
  }

  std::size_t addNode(std::uint32_t rightmost, const std::vector<std::size_t> &children,
                      const std::vector<std::size_t> &records) {
    binary::Writer w;
    w.u32(rightmost);
    w.u32(std::uint32_t(records.size()));
    for (std::size_t k = 0; k < records.size(); ++k) {
      if (!children.empty())
        w.u32(blockOf(children[k]));
      w.bytes(mRecords[records[k]]);
    }
    mNodes.push_back(w.take());
    return mNodes.size() - 1;
  }

  std::vector<binary::Bytes> mRecords;
  std::vector<binary::Bytes> mNodes;
  std::uint32_t mLevels = 0;
};

} // namespace

binary::Bytes write(std::vector<Record> records) {
  std::sort(records.begin(), records.end(), recordLess);
  std::vector<binary::Bytes> encoded;
  for (const Record &r : records)
    encoded.push_back(encodeRecord(r));
  TreeBuilder tree(std::move(encoded));
  const std::size_t rootNode = tree.build();

  const std::uint32_t blockCount = std::uint32_t(tree.nodes().size() + 2);
  const std::uint32_t addressSlots =
      (blockCount + format::kAddressGroup - 1) / format::kAddressGroup * format::kAddressGroup;
  // Room for the addresses, the one-entry directory and generous free lists.
  const int rootLog2 = blockLog2(8 + 4 * addressSlots + 13 + 4 * (format::kFreeLists + 64));

  BuddyAllocator allocator;
  allocator.allocate(5); // the file header
  std::vector<std::uint32_t> addresses;
  addresses.push_back(format::address(allocator.allocate(rootLog2), rootLog2));
  addresses.push_back(format::address(allocator.allocate(5), 5));
  const int pageLog2 = blockLog2(format::kPageSize);
  for (std::size_t k = 0; k < tree.nodes().size(); ++k)
    addresses.push_back(format::address(allocator.allocate(pageLog2), pageLog2));

  binary::Bytes file(4 + allocator.end(), 0);
  const auto place = [&](std::uint32_t address, const binary::Bytes &block) {
    if (block.size() > format::addressSize(address))
      throw Error(".DS_Store: block overflow");
    std::copy(block.begin(), block.end(), file.begin() + 4 + format::addressOffset(address));
  };

  binary::Writer head;
  head.u32(format::kAlignmentWord);
  head.fourCC(format::kMagic);
  head.u32(format::addressOffset(addresses[0]));
  head.u32(format::addressSize(addresses[0]));
  head.u32(format::addressOffset(addresses[0]));
  head.bytes(format::kHeaderTail.data(), format::kHeaderTail.size());
  std::copy(head.data().begin(), head.data().end(), file.begin());

  binary::Writer root;
  root.u32(blockCount);
  root.u32(0);
  for (std::uint32_t slot = 0; slot < addressSlots; ++slot)
    root.u32(slot < addresses.size() ? addresses[slot] : 0);
  root.u32(1);
  root.u8(4);
  root.fourCC(format::kTreeName);
  root.u32(1);
  for (int k = 0; k < format::kFreeLists; ++k) {
    const std::vector<std::uint32_t> list = allocator.freeList(k);
    root.u32(std::uint32_t(list.size()));
    for (std::uint32_t offset : list)
      root.u32(offset);
  }
  place(addresses[0], root.data());

  binary::Writer header;
  header.u32(TreeBuilder::blockOf(rootNode));
  header.u32(tree.levels());
  header.u32(std::uint32_t(records.size()));
  header.u32(std::uint32_t(tree.nodes().size()));
  header.u32(format::kPageSize);
  place(addresses[1], header.data());

  for (std::size_t k = 0; k < tree.nodes().size(); ++k)
    place(addresses[k + 2], tree.nodes()[k]);
  return file;
}

} // namespace diskimage::dsstore
