#include "diskimage/dsstore/format.h"
#include "diskimage/dsstore/store.h"

#include <map>
#include <set>

namespace diskimage::dsstore {
namespace {

Record::Type typeFromCode(const binary::Reader &in, const std::string &code) {
  static const std::map<std::string, Record::Type> kTypes = {
      {"bool", Record::Type::Bool}, {"long", Record::Type::Long}, {"shor", Record::Type::Shor},
      {"blob", Record::Type::Blob}, {"type", Record::Type::Type}, {"ustr", Record::Type::Ustr},
      {"comp", Record::Type::Comp}, {"dutc", Record::Type::Dutc}};
  const auto it = kTypes.find(code);
  if (it == kTypes.end())
    in.fail("unknown record type '" + code + "'");
  return it->second;
}

std::u16string readUtf16(binary::Reader &in, std::uint32_t count) {
  if (count > in.remaining() / 2)
    in.fail("text longer than its node");
  std::u16string text;
  for (std::uint32_t k = 0; k < count; ++k)
    text.push_back(char16_t(in.u16()));
  return text;
}

Record readRecord(binary::Reader &in) {
  Record r;
  r.name = readUtf16(in, in.u32());
  r.code = in.fourCC();
  r.type = typeFromCode(in, in.fourCC());
  switch (r.type) {
  case Record::Type::Bool:
    r.number = in.u8() != 0 ? 1 : 0; // any other byte is true too
    break;
  case Record::Type::Long:
  case Record::Type::Shor:
    r.number = in.u32();
    break;
  case Record::Type::Comp:
  case Record::Type::Dutc:
    r.number = in.u64();
    break;
  case Record::Type::Blob:
    r.bytes = in.bytes(in.u32());
    break;
  case Record::Type::Type:
    r.fourCC = in.fourCC();
    break;
  case Record::Type::Ustr:
    r.text = readUtf16(in, in.u32());
    break;
  }
  return r;
}

// Far beyond any real tree: 4096-byte pages hold at least a few records each.
constexpr std::uint32_t kMaxLevels = 32;

class StoreReader {
public:
  explicit StoreReader(const binary::Bytes &file) : mFile(file) {}

  std::vector<Record> read() {
    binary::Reader head(mFile, ".DS_Store header");
    if (head.u32() != format::kAlignmentWord || head.fourCC() != format::kMagic)
      head.fail("not a .DS_Store file");
    const std::uint32_t rootOffset = head.u32();
    const std::uint32_t rootSize = head.u32();
    if (head.u32() != rootOffset)
      head.fail("root block offsets disagree");

    binary::Reader root = block(rootOffset, rootSize, ".DS_Store root block");
    const std::uint32_t count = root.u32();
    root.skip(4);
    if (count > root.remaining() / 4)
      root.fail("too many blocks");
    for (std::uint32_t k = 0; k < count; ++k)
      mAddresses.push_back(root.u32());
    const std::uint32_t slots =
        (count + format::kAddressGroup - 1) / format::kAddressGroup * format::kAddressGroup;
    root.skip(4 * std::size_t(slots - count));
    std::uint32_t treeBlock = 0;
    bool found = false;
    for (std::uint32_t entries = root.u32(); entries > 0; --entries) {
      const std::uint8_t length = root.u8();
      const binary::Bytes name = root.bytes(length);
      const std::uint32_t id = root.u32();
      if (std::string(name.begin(), name.end()) == format::kTreeName) {
        treeBlock = id;
        found = true;
      }
    }
    if (!found)
      root.fail("no DSDB tree");

    binary::Reader header = numberedBlock(treeBlock, ".DS_Store tree header");
    const std::uint32_t rootNode = header.u32();
    mLevels = header.u32();
    if (mLevels > kMaxLevels)
      header.fail("tree of " + std::to_string(mLevels) + " levels");
    const std::uint32_t recordCount = header.u32();
    readNode(rootNode, 0);
    if (mRecords.size() != recordCount)
      header.fail("tree holds " + std::to_string(mRecords.size()) + " records, header says " +
                  std::to_string(recordCount));
    return std::move(mRecords);
  }

private:
  binary::Reader block(std::uint64_t offset, std::uint64_t size, const std::string &what) const {
    if (4 + offset + size > mFile.size())
      throw Error(what + ": lies beyond the end of the file");
    return binary::Reader(mFile.data() + 4 + offset, std::size_t(size), what);
  }

  binary::Reader numberedBlock(std::uint32_t id, const std::string &what) const {
    if (id >= mAddresses.size())
      throw Error(what + ": block " + std::to_string(id) + " does not exist");
    const std::uint32_t address = mAddresses[id];
    return block(format::addressOffset(address), format::addressSize(address), what);
  }

  void readNode(std::uint32_t id, std::uint32_t depth) {
    if (depth > mLevels)
      throw Error(".DS_Store: tree deeper than its header says");
    // A node reached twice would make a damaged file loop or grow without end.
    if (!mVisited.insert(id).second)
      throw Error(".DS_Store: node " + std::to_string(id) + " is linked twice");
    binary::Reader node = numberedBlock(id, ".DS_Store node " + std::to_string(id));
    const std::uint32_t rightmost = node.u32();
    const std::uint32_t count = node.u32();
    const bool internal = depth < mLevels;
    for (std::uint32_t k = 0; k < count; ++k) {
      if (internal)
        readNode(node.u32(), depth + 1);
      mRecords.push_back(readRecord(node));
    }
    if (internal)
      readNode(rightmost, depth + 1);
  }

  const binary::Bytes &mFile;
  std::vector<std::uint32_t> mAddresses;
  std::uint32_t mLevels = 0;
  std::set<std::uint32_t> mVisited;
  std::vector<Record> mRecords;
};

} // namespace

std::vector<Record> read(const binary::Bytes &file) {
  return StoreReader(file).read();
}

} // namespace diskimage::dsstore
