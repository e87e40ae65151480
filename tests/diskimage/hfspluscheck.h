#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A consistency check of an HFS+ volume written for the tests, apart from our reader: it reads
// the header, the allocation bitmap and the catalog's leaf records on its own and reports what
// a strict checker would: the bitmap against every fork, the header's counts against the
// bitmap and the catalog, each entry against its thread, and the alternate header.
namespace hfspluscheck {

inline uint16_t be16(const uint8_t *p) {
  return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t be32(const uint8_t *p) {
  return uint32_t(be16(p)) << 16 | be16(p + 2);
}
inline uint64_t be64(const uint8_t *p) {
  return uint64_t(be32(p)) << 32 | be32(p + 4);
}

struct Extent {
  uint32_t start, count;
};

struct Fork {
  uint64_t size = 0;
  uint32_t blocks = 0;
  std::vector<Extent> extents;
};

inline Fork forkAt(const uint8_t *at) {
  Fork f{be64(at), be32(at + 12), {}};
  for (int i = 0; i < 8; ++i)
    if (be32(at + 16 + 8 * i + 4) != 0)
      f.extents.push_back({be32(at + 16 + 8 * i), be32(at + 16 + 8 * i + 4)});
  return f;
}

// One leaf record of the catalog, with where its key and data lie in the volume.
struct Record {
  size_t keyAt = 0, dataAt = 0, size = 0;
  uint16_t keyLength = 0;
  uint32_t parent = 0;
  std::u16string name;
  int16_t type = 0;
};

struct Volume {
  const std::vector<uint8_t> &bytes;
  size_t headerAt; // 1024 for the primary header, size - 1024 for the alternate one
  std::vector<std::string> problems;

  const uint8_t *header() const { return bytes.data() + headerAt; }
  uint32_t blockSize() const { return be32(header() + 40); }
  uint32_t totalBlocks() const { return be32(header() + 44); }
  Fork special(int at) const { return forkAt(header() + at); }

  // The byte of the fork at `offset`, or -1 past its blocks.
  size_t forkOffset(const Fork &f, uint64_t offset) const {
    for (const Extent &e : f.extents) {
      const uint64_t bytes = uint64_t(e.count) * blockSize();
      if (offset < bytes)
        return size_t(uint64_t(e.start) * blockSize() + offset);
      offset -= bytes;
    }
    return size_t(-1);
  }

  std::vector<Record> records() {
    std::vector<Record> out;
    const Fork catalog = special(272);
    const size_t headerNode = forkOffset(catalog, 0);
    if (headerNode == size_t(-1) || headerNode + 512 > bytes.size()) {
      problems.push_back("the catalog lies outside the volume");
      return out;
    }
    const uint8_t *hr = bytes.data() + headerNode + 14;
    const uint16_t nodeSize = be16(hr + 18);
    uint32_t node = be32(hr + 10);
    for (size_t visited = 0; node != 0 && visited < 1000000; ++visited) {
      const size_t at = forkOffset(catalog, uint64_t(node) * nodeSize);
      if (at == size_t(-1) || at + nodeSize > bytes.size()) {
        problems.push_back("a catalog leaf lies outside the catalog");
        return out;
      }
      const uint8_t *n = bytes.data() + at;
      const uint16_t count = be16(n + 10);
      for (uint16_t i = 0; i < count; ++i) {
        Record r;
        const uint16_t start = be16(n + nodeSize - 2 * (i + 1));
        const uint16_t end = be16(n + nodeSize - 2 * (i + 2));
        r.keyAt = at + start;
        r.keyLength = be16(n + start);
        r.parent = be32(n + start + 2);
        const uint16_t length = be16(n + start + 6);
        for (uint16_t c = 0; c < length && 8 + 2 * c < r.keyLength + 2; ++c)
          r.name += char16_t(be16(n + start + 8 + 2 * c));
        r.dataAt = r.keyAt + 2 + r.keyLength + r.keyLength % 2;
        r.size = at + end - r.dataAt;
        r.type = int16_t(be16(bytes.data() + r.dataAt));
        out.push_back(r);
      }
      node = be32(n);
    }
    if (out.size() != be32(hr + 6))
      problems.push_back("the catalog header counts " + std::to_string(be32(hr + 6)) +
                         " leaf records, the leaves hold " + std::to_string(out.size()));
    return out;
  }

  void check() {
    if (bytes.size() < 1536 || be16(header()) != 0x482B || blockSize() != 4096 ||
        uint64_t(totalBlocks()) * blockSize() > bytes.size()) {
      problems.push_back("no usable volume header");
      return;
    }
    const uint32_t total = totalBlocks();
    // Who uses each block: both headers, the special files, every fork of every file.
    std::vector<int> users(total, 0);
    auto use = [&](const Fork &f, const std::string &what) {
      uint64_t blocks = 0;
      for (const Extent &e : f.extents) {
        blocks += e.count;
        for (uint64_t b = e.start; b < uint64_t(e.start) + e.count; ++b)
          if (b >= total)
            problems.push_back(what + " lies outside the volume");
          else if (++users[b] == 2)
            problems.push_back(what + " uses block " + std::to_string(b) + " of another fork");
      }
      if (blocks != f.blocks || f.size > uint64_t(f.blocks) * blockSize())
        problems.push_back(what + ": its extents do not hold its blocks");
    };
    use(Fork{0, 1, {{0, 1}}}, "the volume header");
    use(Fork{0, 1, {{total - 1, 1}}}, "the alternate volume header");
    const std::pair<int, const char *> specials[] = {{112, "the allocation file"},
                                                     {192, "the extents file"},
                                                     {272, "the catalog file"},
                                                     {352, "the attributes file"},
                                                     {432, "the startup file"}};
    for (const auto &[at, what] : specials)
      use(special(at), what);

    uint32_t files = 0, folders = 0, maxCnid = 0;
    std::map<uint32_t, uint32_t> valence, children;
    std::map<uint32_t, std::pair<uint32_t, std::u16string>> keys, threads;
    std::map<uint32_t, int16_t> kinds, threadKinds;
    for (const Record &r : records()) {
      const uint8_t *d = bytes.data() + r.dataAt;
      if (r.keyLength != 6 + 2 * r.name.size())
        problems.push_back("a key's length does not match its name");
      if (r.type == 3 || r.type == 4) {
        std::u16string name;
        for (uint16_t c = 0; c < be16(d + 8); ++c)
          name += char16_t(be16(d + 10 + 2 * c));
        threads[r.parent] = {be32(d + 4), name};
        threadKinds[r.parent] = r.type;
        continue;
      }
      if (r.type != 1 && r.type != 2) {
        problems.push_back("a record of type " + std::to_string(r.type));
        continue;
      }
      const uint32_t cnid = be32(d + 8);
      maxCnid = std::max(maxCnid, cnid);
      keys[cnid] = {r.parent, r.name};
      kinds[cnid] = r.type;
      ++children[r.parent];
      if (r.type == 1) {
        valence[cnid] = be32(d + 4);
        folders += cnid != 2;
      } else {
        ++files;
        use(forkAt(d + 88), "the data fork of " + std::to_string(cnid));
        use(forkAt(d + 168), "the resource fork of " + std::to_string(cnid));
      }
    }
    for (const auto &[cnid, key] : keys) {
      if (threads.count(cnid) == 0 || threads[cnid] != key || threadKinds[cnid] != kinds[cnid] + 2)
        problems.push_back("entry " + std::to_string(cnid) + " does not match its thread");
      if (cnid != 2 && kinds.count(key.first) == 0)
        problems.push_back("entry " + std::to_string(cnid) + " is in no folder");
    }
    if (threads.size() != keys.size())
      problems.push_back("threads without entries");
    for (const auto &[cnid, count] : valence)
      if (count != children[cnid])
        problems.push_back("folder " + std::to_string(cnid) + " counts " + std::to_string(count) +
                           " entries and holds " + std::to_string(children[cnid]));
    if (be32(header() + 32) != files || be32(header() + 36) != folders)
      problems.push_back("the header counts " + std::to_string(be32(header() + 32)) +
                         " files and " + std::to_string(be32(header() + 36)) +
                         " folders, the catalog holds " + std::to_string(files) + " and " +
                         std::to_string(folders));
    if (be32(header() + 64) <= maxCnid)
      problems.push_back("the next catalog id is taken");

    // The bitmap marks exactly the blocks in use, and the header counts the others.
    const Fork bitmap = special(112);
    uint32_t free = 0, usedButFree = 0, freeButUsed = 0;
    for (uint32_t b = 0; b < total; ++b) {
      const size_t at = forkOffset(bitmap, b / 8);
      const bool set = at != size_t(-1) && at < bytes.size() && (bytes[at] & (0x80 >> (b % 8)));
      free += !set;
      usedButFree += users[b] && !set;
      freeButUsed += !users[b] && set;
    }
    if (usedButFree)
      problems.push_back(std::to_string(usedButFree) + " blocks in use are free in the bitmap");
    if (freeButUsed)
      problems.push_back(std::to_string(freeButUsed) + " blocks nothing uses are marked in use");
    if (be32(header() + 48) != free)
      problems.push_back("the header counts " + std::to_string(be32(header() + 48)) +
                         " free blocks, the bitmap " + std::to_string(free));
  }
};

struct Report {
  std::vector<std::string> problems;  // of the volume the primary header describes
  bool alternateDiffers = false;      // the alternate header is not the primary's copy
  std::vector<std::string> alternate; // problems of the volume it describes, when it differs
};

// Checks the bare volume in `bytes` (a read/write image's data fork).
inline Report check(const std::vector<uint8_t> &bytes) {
  Report report;
  Volume primary{bytes, 1024, {}};
  primary.check();
  report.problems = primary.problems;
  if (!report.problems.empty())
    return report;
  const size_t alternateAt = size_t(primary.totalBlocks()) * primary.blockSize() - 1024;
  report.alternateDiffers =
      !std::equal(bytes.begin() + 1024, bytes.begin() + 1536, bytes.begin() + alternateAt);
  if (report.alternateDiffers) {
    Volume alternate{bytes, alternateAt, {}};
    alternate.check();
    report.alternate = alternate.problems;
  }
  return report;
}

inline std::string describe(const Report &report) {
  std::string text;
  for (const std::string &p : report.problems)
    text += p + "\n";
  if (report.alternateDiffers)
    text += "the alternate header differs\n";
  for (const std::string &p : report.alternate)
    text += "alternate: " + p + "\n";
  return text;
}

} // namespace hfspluscheck
