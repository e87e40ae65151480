#include "diskfixture.h"

#include "diskimage/apfs/checksum.h"
#include "diskimage/apfs/containerreader.h"
#include "diskimage/apfs/containerwriter.h"
#include "diskimage/apfs/format.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/imagewriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>

using namespace diskimage;
using namespace diskfixture;
namespace fs = std::filesystem;
using Kind = volume::SourceEntry::Kind;

namespace {

constexpr uint64_t kSize = 128u << 20; // the smallest container apfsck checks

// Writes `root` as a bare container at `image` (what a UDRW image's data fork holds).
uint32_t buildContainer(volume::SourceEntry &root, const fs::path &image,
                        const std::string &name = "Test Volume") {
  apfs::ContainerOptions options;
  options.volumeName = name;
  options.size = kSize;
  auto file = FileDevice::create(image);
  file->resize(kSize);
  return apfs::writeContainer(root, options, *file);
}

const volume::SourceEntry *child(const volume::SourceEntry &folder, const std::string &name) {
  for (const auto &c : folder.children)
    if (c.name == name)
      return &c;
  return nullptr;
}

// Every path under `root` ("a", "sub/b"), as our reader gives the tree.
void paths(const volume::SourceEntry &e, const std::string &prefix, std::set<std::string> &out) {
  for (const auto &c : e.children) {
    out.insert(prefix + c.name);
    paths(c, prefix + c.name + "/", out);
  }
}

// The paths fsapfsinfo -H lists, without the volume's own folder.
std::set<std::string> fsapfsinfoPaths(const fs::path &image) {
  const Output out = run("fsapfsinfo -H " + quoted(image));
  EXPECT_EQ(out.status, 0) << out.text;
  std::set<std::string> found;
  std::istringstream lines(out.text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("/{", 0) != 0)
      continue;
    const size_t cut = line.find("}/");
    if (cut != std::string::npos && cut + 2 < line.size())
      found.insert(line.substr(cut + 2));
  }
  return found;
}

struct ApfsTest : ::testing::Test {
  fs::path dir = scratchDir();
  void TearDown() override { fs::remove_all(dir); }
};

} // namespace

TEST_F(ApfsTest, StandardTreePassesApfsckAndReadsBackInOurReaderAndInIndependentOnes) {
  makeStandardTree(dir / "src");
  writeFile(dir / "src" / ".DS_Store", randomBytes(6148, 2));
  writeFile(dir / "src" / ".VolumeIcon.icns", "icns");
  writeFile(dir / "src" / "MiXeD Case.TXT", "case");
  // Names whose folding goes beyond ASCII (the name hashes apfsck recomputes): CJK, Hangul,
  // ß, a ligature, the Kelvin sign, a final sigma, an astral character.
  for (const char *name :
       {"\xE6\x97\xA5\xE6\x9C\xAC", "\xED\x95\x9C\xEA\xB5\xAD", "stra\xC3\x9F\x65",
        "\xEF\xAC\x81le", "\xE2\x84\xAA-kelvin", "\xCF\x82-final", "\xF0\x90\x90\x80"})
    writeFile(dir / "src" / name, name);
  volume::SourceEntry root = volume::scanFolder((dir / "src").string());
  root.finderFlags = 0x0400; // custom icon
  for (auto &c : root.children)
    if (c.name == ".VolumeIcon.icns")
      c.finderFlags = 0x4000; // invisible
  const fs::path image = dir / "c.apfs";
  const uint32_t next = buildContainer(root, image);

  const Output check = run("apfsck -cuw " + quoted(image));
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_EQ(check.text, "");

  auto device = FileDevice::openRead(image);
  apfs::ContainerReader reader(*device, 0);
  EXPECT_EQ(reader.info().name, "Test Volume");
  EXPECT_EQ(reader.info().nextCnid, next);
  const volume::SourceEntry back = reader.tree();
  EXPECT_EQ(back.finderFlags, 0x0400);
  ASSERT_TRUE(child(back, ".VolumeIcon.icns"));
  EXPECT_EQ(child(back, ".VolumeIcon.icns")->finderFlags, 0x4000);
  EXPECT_EQ(child(back, ".VolumeIcon.icns")->cnid, child(root, ".VolumeIcon.icns")->cnid);
  ASSERT_TRUE(child(back, "Applications"));
  EXPECT_EQ(child(back, "Applications")->kind, Kind::Symlink);
  EXPECT_EQ(child(back, "Applications")->linkTarget, "/Applications");
  EXPECT_EQ(child(back, "a.txt")->modified, child(root, "a.txt")->modified);
  EXPECT_EQ(child(back, "a.txt")->createDate, child(root, "a.txt")->createDate);
  EXPECT_EQ(child(back, "a.txt")->mode, child(root, "a.txt")->mode);
  const auto *big = child(*child(*child(back, "sub"), "deeper"), "big.bin");
  ASSERT_TRUE(big);
  std::string bytes(big->size, '\0');
  reader.readFile(big->cnid, 0, bytes.data(), bytes.size());
  EXPECT_EQ(bytes, readFile(dir / "src" / "sub" / "deeper" / "big.bin"));

  std::set<std::string> written;
  paths(root, "", written);
  std::set<std::string> read;
  paths(back, "", read);
  EXPECT_EQ(read, written);
  EXPECT_EQ(fsapfsinfoPaths(image), written);

  // 7-Zip gives back the very files and folders, the link as it is stored (on extraction it
  // rewrites absolute targets), and the Finder info as an alternate stream.
  const Output extract = run("cd " + quoted(dir) + " && 7zz x -oout " + quoted(image));
  ASSERT_EQ(extract.status, 0) << extract.text;
  const Output diff = run("diff -r --no-dereference -x Applications -x '*:com.apple.FinderInfo' " +
                          quoted(dir / "src") + " " + quoted(dir / "out"));
  EXPECT_EQ(diff.status, 0) << diff.text;
  const std::string info = readFile(dir / "out" / ".VolumeIcon.icns:com.apple.FinderInfo");
  ASSERT_EQ(info.size(), 32u);
  EXPECT_EQ(uint8_t(info[8]), 0x40); // kIsInvisible, big-endian
  const Output list = run("7zz l -slt " + quoted(image));
  EXPECT_NE(list.text.find("Symbolic Link = /Applications"), std::string::npos) << list.text;
}

// sleuthkit reads the volume as newfs_apfs made it and the file system then wrote it, of
// macOS 12.1 (21C52): who made and who changed it, the root folder's owner and attribute; the
// system version is in the volume's key metadata.
TEST_F(ApfsTest, TheVolumeReadsAsNewfsApfsMadeIt) {
  writeFile(dir / "src" / "a.txt", "a");
  volume::SourceEntry root = volume::scanFolder((dir / "src").string());
  const fs::path image = dir / "c.apfs";
  buildContainer(root, image);

  const Output pool = run("pstat " + quoted(image));
  const size_t at = pool.text.find("APSB Block Number: ");
  ASSERT_NE(at, std::string::npos) << pool.text;
  const uint64_t block = std::stoull(pool.text.substr(at + 19));
  const std::string volume = "-P apfs -B " + std::to_string(block) + " " + quoted(image);
  const Output fsstat = run("fsstat " + volume);
  EXPECT_NE(fsstat.text.find("Formatted by: newfs_apfs (1933.61.1)\n"), std::string::npos)
      << fsstat.text;
  EXPECT_NE(fsstat.text.find("Unmount Logs"), std::string::npos) << fsstat.text;
  EXPECT_NE(fsstat.text.find(" (UTC)  apfs_kext (1933.61.1)\n"), std::string::npos) << fsstat.text;
  const Output istat = run("istat " + volume + " 2");
  EXPECT_NE(istat.text.find("owner / group: 501 / 20\n"), std::string::npos) << istat.text;
  EXPECT_NE(istat.text.find("Name: purgeable-drecs-fixed   Resident   size: 4"), std::string::npos)
      << istat.text;

  // The key metadata's system version (12 bytes into the crypto state at 96): 21 << 24 |
  // 'C' << 16 | 52. The container's newest mounted version (at 0x568): 1933.61.1 in groups of
  // three digits.
  const std::string bytes = readFile(image);
  const auto *container = reinterpret_cast<const uint8_t *>(bytes.data());
  EXPECT_EQ(apfs::loadLE32(container + block * apfs::kBlockSize + 96 + 12), 0x15430034u);
  EXPECT_EQ(apfs::loadLE64(container + 0x568), 1'933'061'001'000'000u);
  const Output check = run("apfsck -cuw " + quoted(image));
  EXPECT_EQ(check.status, 0) << check.text;
}

TEST_F(ApfsTest, OurReaderReadsAContainerMkapfsMade) {
  const fs::path image = dir / "mk.apfs";
  { FileDevice::create(image.string())->resize(kSize); }
  const Output made = run("mkapfs -L Elsewhere " + quoted(image));
  ASSERT_EQ(made.status, 0) << made.text;
  auto device = FileDevice::openRead(image.string());
  uint8_t block[apfs::kBlockSize];
  device->readAt(0, block, sizeof block);
  EXPECT_TRUE(apfs::objectChecksumValid(block, sizeof block));
  apfs::ContainerReader reader(*device, 0);
  EXPECT_EQ(reader.info().name, "Elsewhere");
  const auto root = reader.tree();
  EXPECT_EQ(root.kind, Kind::Folder);
  EXPECT_TRUE(root.children.empty());
}

TEST_F(ApfsTest, ThreeThousandFilesNeedIndexNodesInBothTreesAndAllArrive) {
  for (int i = 0; i < 3000; ++i)
    writeFile(dir / "src" / ("d" + std::to_string(i % 7)) / ("file " + std::to_string(i)),
              std::to_string(i));
  volume::SourceEntry root = volume::scanFolder((dir / "src").string());
  const fs::path image = dir / "c.apfs";
  buildContainer(root, image);
  const Output check = run("apfsck -cuw " + quoted(image));
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_EQ(check.text, "");
  const Output list = run("7zz l " + quoted(image) + " | tail -1");
  EXPECT_NE(list.text.find("3000 files, 7 folders"), std::string::npos) << list.text;

  auto device = FileDevice::openRead(image);
  apfs::ContainerReader reader(*device, 0);
  const auto back = reader.tree();
  const auto *d3 = child(back, "d3");
  ASSERT_TRUE(d3);
  EXPECT_EQ(d3->children.size(), 429u);
  const auto *f = child(*d3, "file 2999");
  ASSERT_TRUE(f);
  std::string bytes(f->size, '\0');
  reader.readFile(f->cnid, 0, bytes.data(), bytes.size());
  EXPECT_EQ(bytes, "2999");
}

TEST_F(ApfsTest, TreesApfsCannotHoldAreRefused) {
  struct Case {
    std::vector<std::string> names; // folders in the root
    std::string message;
    uint64_t fileSize = 0; // and a file of this size, if not 0
  } cases[] = {
      {{}, "but the volume holds only 8 MB", 100u << 20},
      {{"README", "ReadMe"}, "are the same to APFS"},
      {{"Caf\xC3\xA9", "Cafe\xCC\x81"}, "are the same to APFS"}, // composed and decomposed
      {{"\xCE\xA3", "\xCF\x83"}, "are the same to APFS"},        // Σ and σ
      {{std::string(256, 'n')}, "longer than 255 bytes"},
      {{"bad\xFF"}, "not valid UTF-8"},
  };
  for (const Case &c : cases) {
    volume::SourceEntry root;
    for (const std::string &name : c.names) {
      volume::SourceEntry e;
      e.kind = Kind::Folder;
      e.name = name;
      root.children.push_back(e);
    }
    if (c.fileSize) {
      volume::SourceEntry file;
      file.kind = Kind::File;
      file.name = "big";
      file.size = c.fileSize;
      root.children.push_back(file);
    }
    MemoryDevice device(8u << 20); // refused before anything is written
    try {
      apfs::writeContainer(root, {"V", 8u << 20}, device);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const Error &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(ApfsTest, AFolderInsideItselfIsAnError) {
  writeFile(dir / "src" / "a" / "b" / "c.txt", "c");
  volume::SourceEntry root = volume::scanFolder((dir / "src").string());
  const fs::path image = dir / "c.apfs";
  buildContainer(root, image);
  const std::string bytes = readFile(image);
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  const uint32_t a = child(root, "a")->cnid;
  // The one file-system node (a root leaf): point the record of "b" (in "a") back at "a".
  bool changed = false;
  for (uint64_t block = 0; block < b.size() / apfs::kBlockSize && !changed; ++block) {
    uint8_t *node = b.data() + block * apfs::kBlockSize;
    if ((apfs::loadLE32(node + apfs::obj::kTypeAt) & apfs::type::kMask) != apfs::type::kBtree ||
        apfs::loadLE32(node + apfs::obj::kSubtypeAt) != apfs::type::kFsTree)
      continue;
    const size_t keys = apfs::btn::kDataAt + apfs::loadLE16(node + apfs::btn::kTableAt + 2);
    const size_t values = apfs::kBlockSize - apfs::btn::kInfoSize;
    for (uint32_t i = 0; i < apfs::loadLE32(node + apfs::btn::kCountAt); ++i) {
      const uint8_t *entry = node + apfs::btn::kDataAt + 8 * i;
      const uint8_t *key = node + keys + apfs::loadLE16(entry);
      if (apfs::loadLE64(key) >> 60 == apfs::rec::kDirRecord &&
          std::string(reinterpret_cast<const char *>(key + 12)) == "b") {
        apfs::storeLE64(node + values - apfs::loadLE16(entry + 4), a);
        apfs::sealObject(node, apfs::kBlockSize);
        changed = true;
      }
    }
  }
  ASSERT_TRUE(changed);
  MemoryDevice device(std::move(b));
  const apfs::ContainerReader reader(device, 0);
  try {
    reader.tree();
    ADD_FAILURE() << "no error";
  } catch (const Error &e) {
    EXPECT_EQ(std::string(e.what()).rfind("damaged APFS volume: ", 0), 0u) << e.what();
  }
}

TEST_F(ApfsTest, DamagedContainersFailWithOneClearError) {
  for (int i = 0; i < 600; ++i)
    writeFile(dir / "src" / ("f" + std::to_string(i)), "x");
  volume::SourceEntry root = volume::scanFolder((dir / "src").string());
  const fs::path image = dir / "c.apfs";
  buildContainer(root, image);
  const std::string bytes = readFile(image);
  std::vector<uint8_t> good(bytes.begin(), bytes.end());

  // Finds the block of the first object of this type and subtype.
  auto find = [&](uint32_t type, uint32_t subtype) -> uint64_t {
    for (uint64_t b = 0; b < good.size() / apfs::kBlockSize; ++b) {
      const uint8_t *o = good.data() + b * apfs::kBlockSize;
      if ((apfs::loadLE32(o + apfs::obj::kTypeAt) & apfs::type::kMask) == type &&
          apfs::loadLE32(o + apfs::obj::kSubtypeAt) == subtype && apfs::loadLE64(o) != 0)
        return b;
    }
    ADD_FAILURE() << "no object of type " << type;
    return 0;
  };
  const uint64_t fsRoot = find(apfs::type::kBtree, apfs::type::kFsTree);
  const uint64_t volume = find(apfs::type::kVolume, 0);
  ASSERT_EQ(apfs::loadLE16(good.data() + fsRoot * apfs::kBlockSize + apfs::btn::kLevelAt), 1)
      << "the file-system tree should have index nodes";

  struct Case {
    std::string what;
    std::function<void(std::vector<uint8_t> &)> damage;
    std::string message;
  } cases[] = {
      {"volume superblock bit flipped", [&](auto &b) { b[volume * apfs::kBlockSize + 700] ^= 1; },
       "damaged APFS volume: the volume superblock has a bad checksum"},
      {"tree node bit flipped", [&](auto &b) { b[fsRoot * apfs::kBlockSize + 100] ^= 0x10; },
       "damaged APFS volume: the file-system tree node has a bad checksum"},
      {"index node points at itself",
       [&](auto &b) {
         uint8_t *node = b.data() + fsRoot * apfs::kBlockSize;
         // The first index record's value: the child's id, at the end of the value area.
         const uint8_t *entry = node + apfs::btn::kDataAt;
         const size_t valueAt = apfs::kBlockSize - apfs::btn::kInfoSize - apfs::loadLE16(entry + 4);
         apfs::storeLE64(node + valueAt, apfs::loadLE64(node + apfs::obj::kOidAt));
         apfs::sealObject(node, apfs::kBlockSize);
       },
       "damaged APFS volume: the file-system tree loops"},
      {"a newer checkpoint is read, and its volume is missing",
       [&](auto &b) {
         // A copy of the superblock, one transaction later, in the descriptor area's next block.
         const uint64_t copyAt = apfs::loadLE64(b.data() + apfs::nx::kDescBaseAt) + 2;
         uint8_t *newer = b.data() + copyAt * apfs::kBlockSize;
         std::copy(b.begin(), b.begin() + apfs::kBlockSize, newer);
         apfs::storeLE64(newer + apfs::obj::kXidAt, apfs::kXid + 1);
         apfs::storeLE64(newer + apfs::nx::kFsOidAt, 99999);
         apfs::sealObject(newer, apfs::kBlockSize);
       },
       "damaged APFS volume: the container holds no volume"},
      {"truncated", [&](auto &b) { b.resize(b.size() / 2); },
       "damaged APFS volume: the container is larger than its image"},
      {"no superblock", [&](auto &b) { std::fill(b.begin(), b.begin() + 4096, 0); },
       "not an APFS container"},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> damaged = good;
    c.damage(damaged);
    MemoryDevice device(std::move(damaged));
    try {
      apfs::ContainerReader reader(device, 0);
      reader.tree();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

namespace {

// The leaf records of the file-system tree in a container's bytes, for changing one in place:
// `visit(node, index, key, keyLength, value, valueLength)` returns true to stop.
template <typename Visit> bool forEachFsRecord(std::vector<uint8_t> &b, Visit visit) {
  for (uint64_t block = 0; block < b.size() / apfs::kBlockSize; ++block) {
    uint8_t *node = b.data() + block * apfs::kBlockSize;
    const uint32_t type = apfs::loadLE32(node + apfs::obj::kTypeAt) & apfs::type::kMask;
    if ((type != apfs::type::kBtree && type != apfs::type::kBtreeNode) ||
        apfs::loadLE32(node + apfs::obj::kSubtypeAt) != apfs::type::kFsTree ||
        apfs::loadLE16(node + apfs::btn::kLevelAt) != 0 || !apfs::objectChecksumValid(node, 4096))
      continue;
    const bool root = apfs::loadLE16(node + apfs::btn::kFlagsAt) & apfs::btn::kRoot;
    const size_t keys = apfs::btn::kDataAt + apfs::loadLE16(node + apfs::btn::kTableAt + 2);
    const size_t values = apfs::kBlockSize - (root ? apfs::btn::kInfoSize : 0);
    for (uint32_t i = 0; i < apfs::loadLE32(node + apfs::btn::kCountAt); ++i) {
      const uint8_t *entry = node + apfs::btn::kDataAt + 8 * i;
      uint8_t *key = node + keys + apfs::loadLE16(entry);
      uint8_t *value = node + values - apfs::loadLE16(entry + 4);
      if (visit(node, i, key, apfs::loadLE16(entry + 2), value, apfs::loadLE16(entry + 6))) {
        apfs::sealObject(node, apfs::kBlockSize);
        return true;
      }
    }
  }
  return false;
}

uint8_t recordType(const uint8_t *key) {
  return uint8_t(apfs::loadLE64(key) >> apfs::rec::kTypeShift);
}

uint64_t recordId(const uint8_t *key) {
  return apfs::loadLE64(key) & apfs::rec::kIdMask;
}

} // namespace

// Mutants whose checksums were made to fit and that would read as another tree: each is
// refused as a damaged volume.
TEST_F(ApfsTest, RecordsThatChangeTheTreeUnnoticedAreRefused) {
  writeFile(dir / "src" / "a.bin", randomBytes(20'000, 1));
  writeFile(dir / "src" / "b.bin", randomBytes(9'000, 2));
  writeFile(dir / "src" / "sub" / "c.txt", "c");
  volume::SourceEntry root = volume::scanFolder((dir / "src").string());
  const fs::path image = dir / "c.apfs";
  buildContainer(root, image);
  const std::string bytes = readFile(image);
  const std::vector<uint8_t> good(bytes.begin(), bytes.end());
  const uint64_t a = child(root, "a.bin")->cnid, b = child(root, "b.bin")->cnid;
  const uint64_t c = child(*child(root, "sub"), "c.txt")->cnid;

  // Changes the first record of `type` for object `id` (any object when 0).
  auto record = [](uint8_t type, uint64_t id, auto change) {
    return [=](std::vector<uint8_t> &v) {
      return forEachFsRecord(
          v, [&](uint8_t *node, uint32_t index, uint8_t *key, size_t, uint8_t *value, size_t) {
            if (recordType(key) != type || (id && recordId(key) != id))
              return false;
            change(node, index, key, value);
            return true;
          });
    };
  };
  auto fileExtent = [&](uint64_t id, auto change) {
    return record(apfs::rec::kFileExtent, id,
                  [=](uint8_t *, uint32_t, uint8_t *key, uint8_t *value) { change(key, value); });
  };
  // Drops the record from its node's table, as if it had never been written.
  auto drop = [](uint8_t *node, uint32_t index, uint8_t *, uint8_t *) {
    const uint32_t count = apfs::loadLE32(node + apfs::btn::kCountAt);
    uint8_t *table = node + apfs::btn::kDataAt;
    std::memmove(table + 8 * index, table + 8 * (index + 1), 8 * (count - index - 1));
    apfs::storeLE32(node + apfs::btn::kCountAt, count - 1);
  };
  auto dstreamSize = [](uint8_t *value, uint64_t size) {
    // The inode's extended fields: the name, then the data stream.
    const uint8_t *blob = value + apfs::inode::kSize;
    size_t at = apfs::inode::kSize + 4 + 4 * apfs::loadLE16(blob);
    for (size_t i = 0; i < apfs::loadLE16(blob); ++i) {
      const uint8_t *h = blob + 4 + 4 * i;
      if (h[0] == apfs::inode::kDstreamField)
        apfs::storeLE64(value + at, size);
      at += (apfs::loadLE16(h + 2) + 7u) / 8 * 8;
    }
  };

  struct Case {
    std::string what;
    std::function<bool(std::vector<uint8_t> &)> damage;
    std::string message;
  } cases[] = {
      {"an extent one block longer",
       fileExtent(a, [](uint8_t *,
                        uint8_t *v) { apfs::storeLE64(v, apfs::loadLE64(v) + apfs::kBlockSize); }),
       "is not the file's in the extent-reference tree"},
      {"an extent starting later in its file",
       fileExtent(a, [](uint8_t *k, uint8_t *) { apfs::storeLE64(k + 8, apfs::kBlockSize); }),
       "leave gaps or overlap"},
      {"an extent moved to the next block",
       fileExtent(a,
                  [](uint8_t *, uint8_t *v) { apfs::storeLE64(v + 8, apfs::loadLE64(v + 8) + 1); }),
       "is not the file's in the extent-reference tree"},
      {"an extent moved onto another file's blocks",
       fileExtent(b,
                  [&](uint8_t *, uint8_t *v) {
                    // b's blocks now those of a, which owns them.
                    std::vector<uint8_t> copy = good;
                    uint64_t aStart = 0;
                    forEachFsRecord(copy, [&](uint8_t *, uint32_t, uint8_t *key, size_t,
                                              uint8_t *value, size_t) {
                      if (recordType(key) == apfs::rec::kFileExtent && recordId(key) == a)
                        aStart = apfs::loadLE64(value + 8);
                      return aStart != 0;
                    });
                    apfs::storeLE64(v + 8, aStart);
                  }),
       "is not the file's in the extent-reference tree"},
      {"a size beyond the extents",
       record(apfs::rec::kInode, a,
              [&](uint8_t *, uint32_t, uint8_t *, uint8_t *v) { dstreamSize(v, 1u << 20); }),
       "does not match its extents"},
      {"a dropped directory record", record(apfs::rec::kDirRecord, apfs::rec::kRootFolder, drop),
       "entries and holds"},
      {"a dropped entry in a subfolder: its record and its count",
       [&](std::vector<uint8_t> &v) {
         const uint64_t sub = child(root, "sub")->cnid;
         return record(apfs::rec::kDirRecord, sub, drop)(v) &&
                record(apfs::rec::kInode, sub, [](uint8_t *, uint32_t, uint8_t *, uint8_t *v) {
                  apfs::storeLE32(v + apfs::inode::kChildrenAt, 0);
                })(v);
       },
       "inode " + std::to_string(c) + " is in no folder"},
      {"a dropped inode", record(apfs::rec::kInode, b, drop), "file extents belong to no file"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<uint8_t> damaged = good;
    ASSERT_TRUE(k.damage(damaged));
    MemoryDevice device(std::move(damaged));
    try {
      apfs::ContainerReader reader(device, 0);
      reader.tree();
      ADD_FAILURE() << "no error";
    } catch (const Error &e) {
      EXPECT_EQ(std::string(e.what()).rfind("damaged APFS volume: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
    }
  }
  MemoryDevice intact{std::vector<uint8_t>(good)};
  EXPECT_NO_THROW(apfs::ContainerReader(intact, 0).tree());
}
