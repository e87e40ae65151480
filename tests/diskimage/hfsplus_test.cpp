#include "diskfixture.h"
#include "hfspluscheck.h"

#include "diskimage/hfsplus/format.h"
#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/hfsplus/volumewriter.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/imagewriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <unistd.h>

using namespace diskimage;
using namespace diskfixture;
namespace fs = std::filesystem;

namespace {

// Builds a read/write image of `source` at `image`.
void buildImage(const fs::path &source, const fs::path &image, uint64_t size,
                const std::string &name = "Test Volume") {
  volume::SourceEntry root = volume::scanFolder(source);
  hfsplus::VolumeOptions options;
  options.volumeName = name;
  options.size = size;
  auto file = FileDevice::create(image);
  file->resize(size);
  hfsplus::writeVolume(root, options, *file);
  udif::appendFlatTrailer(*file, size);
}

const volume::SourceEntry *child(const volume::SourceEntry &folder, const std::string &name) {
  for (const auto &c : folder.children)
    if (c.name == name)
      return &c;
  return nullptr;
}

// "Ǖ" is 2 bytes of UTF-8 but 3 UTF-16 units decomposed: a name Linux takes and HFS+ cannot.
std::string repeated(const std::string &piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

size_t countFiles(const volume::SourceEntry &e) {
  size_t n = e.kind == volume::SourceEntry::Kind::Folder ? 0 : 1;
  for (const auto &c : e.children)
    n += countFiles(c);
  return n;
}

struct HfsPlusTest : ::testing::Test {
  fs::path dir = scratchDir();
  void TearDown() override { fs::remove_all(dir); }
};

} // namespace

TEST_F(HfsPlusTest, StandardTreeReadsBackInOurReaderAndInIndependentOnes) {
  makeStandardTree(dir / "src");
  const fs::path image = dir / "t.dmg";
  buildImage(dir / "src", image, 16u << 20);

  auto device = FileDevice::openRead(image);
  hfsplus::VolumeReader reader(*device, 0);
  EXPECT_EQ(reader.info().name, "Test Volume");
  const volume::SourceEntry root = reader.tree();
  ASSERT_TRUE(child(root, "Applications"));
  EXPECT_EQ(child(root, "Applications")->linkTarget, "/Applications");
  ASSERT_TRUE(child(root, "Cafe\xCC\x81")); // stored decomposed
  EXPECT_EQ(child(root, "empty")->size, 0u);
  const auto *big = child(*child(*child(root, "sub"), "deeper"), "big.bin");
  ASSERT_TRUE(big);
  std::string bytes(big->size, '\0');
  reader.readFile(big->cnid, 0, bytes.data(), bytes.size());
  EXPECT_EQ(bytes, readFile(dir / "src" / "sub" / "deeper" / "big.bin"));

  const Output test = run("7zz t " + quoted(image));
  EXPECT_EQ(test.status, 0) << test.text;
  EXPECT_EQ(test.text.find("WARNING"), std::string::npos) << test.text;
  const Output list = run("7zz l -slt " + quoted(image));
  for (const char *path :
       {"Test Volume/a.txt", "Test Volume/Applications", "Test Volume/sub/Cafe\xCC\x81",
        "Test Volume/sub/deeper/big.bin", "Test Volume/sub/deeper/emptydir"})
    EXPECT_NE(list.text.find(std::string("Path = ") + path + "\n"), std::string::npos) << path;

  const Output fls = run("fls -r -f hfs " + quoted(image));
  EXPECT_EQ(fls.status, 0) << fls.text;
  EXPECT_NE(
      fls.text.find("l/l " + std::to_string(child(root, "Applications")->cnid) + ":\tApplications"),
      std::string::npos)
      << fls.text;
  EXPECT_NE(fls.text.find("d/d"), std::string::npos);
  const Output istat = run("istat -f hfs " + quoted(image) + " " +
                           std::to_string(child(root, "Applications")->cnid));
  EXPECT_NE(istat.text.find("File type:\t736c6e6b  slnk"), std::string::npos) << istat.text;
  EXPECT_NE(istat.text.find("Symbolic link to:\t/Applications"), std::string::npos);
  EXPECT_NE(istat.text.find("File creator:\t72686170  rhap"), std::string::npos) << istat.text;
}

TEST_F(HfsPlusTest, FiveThousandFilesNeedAMultiLevelCatalogAndAllArrive) {
  for (int i = 0; i < 5000; ++i)
    writeFile(dir / "src" / ("folder" + std::to_string(i % 10)) / ("File " + std::to_string(i)),
              std::to_string(i));
  const fs::path image = dir / "many.dmg";
  buildImage(dir / "src", image, 64u << 20);

  auto device = FileDevice::openRead(image);
  hfsplus::VolumeReader reader(*device, 0);
  EXPECT_EQ(countFiles(reader.tree()), 5000u);
  const Output list = run("7zz l " + quoted(image));
  // The root, ten folders and the two private ones.
  EXPECT_NE(list.text.find("5000 files, 13 folders"), std::string::npos)
      << list.text.substr(0, 500);
  const Output fls = run("fls -r -f hfs " + quoted(image) + " | grep -c 'r/r .*File '");
  EXPECT_EQ(fls.text, "5000\n");
  const Output fsck = run("fshfsinfo -H " + quoted(image) + " | grep -c '/File '");
  EXPECT_EQ(fsck.text, "5000\n");
}

TEST_F(HfsPlusTest, BadTreesFailWithOneClearError) {
  struct Case {
    const char *what;
    std::function<void(const fs::path &)> make;
    uint64_t size;
    const char *message;
  };
  const Case cases[] = {
      {"names equal but for case",
       [](const fs::path &s) {
         writeFile(s / "README", "1");
         writeFile(s / "readme", "2");
       },
       8u << 20, "are the same to HFS+"},
      {"both compositions in one folder",
       [](const fs::path &s) {
         writeFile(s / "x" / "Caf\xC3\xA9", "1");
         writeFile(s / "x" / "Cafe\xCC\x81", "2");
       },
       8u << 20, "in x are the same"},
      {"a name over 255 units",
       [](const fs::path &s) { writeFile(s / repeated("\xC7\x95", 100), ""); }, 8u << 20,
       "longer than 255"},
      {"contents larger than the size",
       [](const fs::path &s) { writeFile(s / "big", std::string(9u << 20, 'b')); }, 8u << 20,
       "the contents need"},
  };
  for (const Case &c : cases) {
    const fs::path source = dir / c.what;
    fs::create_directories(source);
    c.make(source);
    try {
      buildImage(source, dir / "out.dmg", c.size);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error &error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
}

TEST_F(HfsPlusTest, UnreadableFileIsAnError) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "every file is readable for root";
  writeFile(dir / "src" / "secret", "x");
  fs::permissions(dir / "src" / "secret", fs::perms::none);
  EXPECT_THROW(volume::scanFolder((dir / "src").string()), Error);
}

TEST_F(HfsPlusTest, RecordedIdsFlagsAndDatesAreKept) {
  writeFile(dir / "src" / "keep.txt", "k");
  writeFile(dir / "src" / "new.txt", "n");
  volume::SourceEntry root = volume::scanFolder((dir / "src").string());
  root.finderFlags = hfsplus::kHasCustomIcon;
  for (auto &c : root.children)
    if (c.name == "keep.txt") {
      c.cnid = 40;
      c.finderFlags = hfsplus::kIsInvisible;
      c.createDate = 3'000'000'000u;
    }
  hfsplus::VolumeOptions options;
  options.volumeName = "Ids";
  options.size = 8u << 20;
  options.createDate = 3'500'000'000u;
  options.nextCnid = 30;
  MemoryDevice volume(options.size);
  EXPECT_EQ(hfsplus::writeVolume(root, options, volume), 42u); // keep.txt kept 40, new.txt got 41

  hfsplus::VolumeReader reader(volume, 0);
  EXPECT_EQ(reader.info().createDate, 3'500'000'000u);
  const auto tree = reader.tree();
  EXPECT_EQ(tree.finderFlags, hfsplus::kHasCustomIcon);
  EXPECT_EQ(child(tree, "keep.txt")->cnid, 40u);
  EXPECT_EQ(child(tree, "keep.txt")->finderFlags, hfsplus::kIsInvisible);
  EXPECT_EQ(child(tree, "keep.txt")->createDate, 3'000'000'000u);
  EXPECT_EQ(child(tree, "new.txt")->cnid, 41u);
}

TEST_F(HfsPlusTest, FilesAndFoldersButNotTheRootOrLinksCarryTheDateTheyWereAdded) {
  makeStandardTree(dir / "src");
  // 2024-03-05 06:07:08 UTC as the modification time, which becomes the creation date.
  const auto when = std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds{std::chrono::seconds{1'709'618'828}});
  for (const char *path : {"a.txt", "sub", "sub/deeper/big.bin"})
    fs::last_write_time(dir / "src" / path, when);
  const fs::path image = dir / "t.dmg";
  buildImage(dir / "src", image, 16u << 20);

  // fshfsinfo refuses to show an entry without a date added.
  for (const char *path : {"/a.txt", "/sub", "/sub/deeper/big.bin"}) {
    const Output info = run("fshfsinfo -F " + quoted(path) + " " + quoted(image));
    EXPECT_EQ(info.status, 0) << path << "\n" << info.text;
    EXPECT_NE(info.text.find("Creation time\t\t: Mar 05, 2024 06:07:08"), std::string::npos)
        << info.text;
    EXPECT_NE(info.text.find("Added time\t\t: Mar 05, 2024 06:07:08"), std::string::npos)
        << info.text;
  }
  // A link has none, as on a Mac-made volume, so fshfsinfo refuses it.
  const Output link = run("fshfsinfo -F /Applications " + quoted(image));
  EXPECT_NE(link.status, 0) << link.text;
  EXPECT_NE(link.text.find("unable to retrieve added time"), std::string::npos) << link.text;
}

namespace {

// The catalog record of the entry named `name` (ASCII) in folder `parent`, from the catalog
// file's bytes: the record follows its key {key length, parent, name length, UTF-16 name}.
std::string catalogRecord(const std::string &catalog, uint32_t parent, const std::string &name) {
  std::string key;
  auto be = [&key](uint32_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k)
      key += char(v >> (8 * k));
  };
  be(uint32_t(6 + 2 * name.size()), 2);
  be(parent, 4);
  be(uint32_t(name.size()), 2);
  for (char c : name)
    be(uint8_t(c), 2);
  const size_t at = catalog.find(key);
  return at == std::string::npos ? std::string() : catalog.substr(at + key.size(), 88);
}

uint32_t be32(const std::string &bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

} // namespace

TEST_F(HfsPlusTest, TheVolumeHoldsWhatAMacUsersVolumeHolds) {
  makeStandardTree(dir / "src");
  const fs::path image = dir / "t.dmg";
  buildImage(dir / "src", image, 16u << 20);

  // sleuthkit: the two private folders as newfs_hfs numbers them and the kernel makes them,
  // owned by root, immutable, invisible and name-locked; the user's entries are the user's.
  const Output fls = run("fls -f hfs " + quoted(image));
  EXPECT_NE(fls.text.find("d/d 16:\t^^^^HFS+ Private Data\n"), std::string::npos) << fls.text;
  EXPECT_NE(fls.text.find("d/d 17:\t.HFS+ Private Directory Data^\n"), std::string::npos);
  const struct {
    uint32_t cnid;
    const char *mode;
  } privateFolders[] = {{16, "d---------"}, {17, "dr-xr-xr-t"}};
  for (const auto &p : privateFolders) {
    const Output istat = run("istat -f hfs " + quoted(image) + " " + std::to_string(p.cnid));
    for (const std::string &line :
         {std::string("Mode:\t") + p.mode, std::string("uid / gid: 0 / 0"),
          std::string("Owner flags: 2 - immutable"), std::string("Name locked\nIs invisible")})
      EXPECT_NE(istat.text.find(line), std::string::npos) << line << "\n" << istat.text;
  }
  const Output root = run("istat -f hfs " + quoted(image) + " 2");
  EXPECT_NE(root.text.find("uid / gid: 501 / 20"), std::string::npos) << root.text;
  EXPECT_NE(root.text.find("Text encoding:\t7e"), std::string::npos) << root.text;

  // The catalog as icat extracts it: each entry's link count (BSD "special", 44 bytes into
  // its record) is 1, the root's 0; owner 501, group 20 (at 32 and 36).
  const std::string catalog = run("icat -f hfs " + quoted(image) + " 4").text;
  const struct {
    uint32_t parent;
    const char *name;
    uint32_t owner, group, links;
  } records[] = {{1, "Test Volume", 501, 20, 0},
                 {2, "a.txt", 501, 20, 1},
                 {2, "sub", 501, 20, 1},
                 {2, "Applications", 501, 20, 1},
                 {2, ".HFS+ Private Directory Data\r", 0, 0, 1}};
  for (const auto &r : records) {
    const std::string record = catalogRecord(catalog, r.parent, r.name);
    ASSERT_EQ(record.size(), 88u) << r.name;
    EXPECT_EQ(be32(record, 32), r.owner) << r.name;
    EXPECT_EQ(be32(record, 36), r.group) << r.name;
    EXPECT_EQ(be32(record, 44), r.links) << r.name;
  }

  // Our reader leaves the private folders out, as a Mac does.
  auto device = FileDevice::openRead(image);
  const volume::SourceEntry tree = hfsplus::VolumeReader(*device, 0).tree();
  std::set<std::string> names;
  for (const auto &c : tree.children)
    names.insert(c.name);
  EXPECT_EQ(names,
            (std::set<std::string>{"Applications", "Cafe\xCC\x81", "a.txt", "empty", "sub"}));
}

TEST_F(HfsPlusTest, EntriesThatHoldIdsSixteenAndSeventeenKeepThem) {
  // A volume written before it had private folders gave its first entries 16 and 17.
  writeFile(dir / "src" / "first.txt", "1");
  writeFile(dir / "src" / "second.txt", "2");
  volume::SourceEntry root = volume::scanFolder((dir / "src").string());
  for (auto &c : root.children)
    c.cnid = c.name == "first.txt" ? 16 : 17;
  hfsplus::VolumeOptions options;
  options.volumeName = "Old";
  options.size = 8u << 20;
  options.nextCnid = 18;
  MemoryDevice volume(options.size);
  EXPECT_EQ(hfsplus::writeVolume(root, options, volume), 20u); // the private folders: 18, 19

  const volume::SourceEntry tree = hfsplus::VolumeReader(volume, 0).tree();
  EXPECT_EQ(child(tree, "first.txt")->cnid, 16u);
  EXPECT_EQ(child(tree, "second.txt")->cnid, 17u);
  EXPECT_EQ(tree.children.size(), 2u);
}

// Catalogs changed so that they would read as another tree: each is refused as a damaged
// volume, where the reader once took them.
TEST_F(HfsPlusTest, CatalogsThatChangeTheTreeUnnoticedAreRefused) {
  writeFile(dir / "src" / "a.bin", randomBytes(20'000, 1));
  writeFile(dir / "src" / "b.bin", randomBytes(9'000, 2));
  writeFile(dir / "src" / "dir" / "sub" / "c.txt", "c");
  volume::SourceEntry root = volume::scanFolder((dir / "src").string());
  hfsplus::VolumeOptions options;
  options.volumeName = "V";
  options.size = 8u << 20;
  MemoryDevice written(options.size);
  hfsplus::writeVolume(root, options, written);
  std::vector<uint8_t> good(options.size);
  written.readAt(0, good.data(), good.size());
  const uint32_t dirId = child(root, "dir")->cnid;
  const uint32_t subId = child(*child(root, "dir"), "sub")->cnid;

  using hfspluscheck::be32;
  auto records = [](std::vector<uint8_t> &v) {
    return hfspluscheck::Volume{v, 1024, {}}.records();
  };
  // The record of `name` (its thread when `thread`), found in `v`.
  auto find = [&](std::vector<uint8_t> &v, const std::u16string &name, bool thread) {
    uint32_t cnid = 0;
    for (const auto &r : records(v))
      if (r.name == name && (r.type == 1 || r.type == 2))
        cnid = be32(v.data() + r.dataAt + 8);
    for (const auto &r : records(v))
      if (thread ? (r.type == 3 || r.type == 4) && r.parent == cnid : r.name == name)
        return r;
    ADD_FAILURE() << "no record";
    return hfspluscheck::Record{};
  };
  auto store32 = [](std::vector<uint8_t> &v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
      v[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
  };
  auto dataFork = [&](std::vector<uint8_t> &v, const std::u16string &name) {
    return find(v, name, false).dataAt + hfsplus::catalog::kDataForkAt;
  };
  auto reparent = [&](std::vector<uint8_t> &v, const std::u16string &name, uint32_t parent,
                      bool thread) {
    store32(v, find(v, name, false).keyAt + 2, parent);
    if (thread)
      store32(v, find(v, name, true).dataAt + 4, parent);
  };
  const uint32_t catalogStart = be32(good.data() + 1024 + hfsplus::vh::kCatalogFileAt + 16);

  struct Case {
    std::string what;
    std::function<void(std::vector<uint8_t> &)> damage;
    std::string message;
  } cases[] = {
      {"a file extent over the volume header",
       [&](auto &v) { store32(v, dataFork(v, u"a.bin") + hfsplus::fork::kExtentsAt, 0); },
       "the volume header and \"a.bin\" share blocks"},
      {"a file extent over the catalog",
       [&](auto &v) {
         store32(v, dataFork(v, u"b.bin") + hfsplus::fork::kExtentsAt, catalogStart + 1);
       },
       "the catalog file and \"b.bin\" share blocks"},
      {"two files sharing blocks",
       [&](auto &v) {
         store32(v, dataFork(v, u"b.bin") + hfsplus::fork::kExtentsAt,
                 be32(v.data() + dataFork(v, u"a.bin") + hfsplus::fork::kExtentsAt) + 1);
       },
       "\"a.bin\" and \"b.bin\" share blocks"},
      {"a record whose kind is not its thread's",
       [&](auto &v) { v[find(v, u"a.bin", true).dataAt + 1] = hfsplus::catalog::kFolderThread; },
       "the thread record of \"a.bin\" is of another kind"},
      {"a record of an unknown type", [&](auto &v) { v[find(v, u"b.bin", true).dataAt + 1] = 7; },
       "a catalog record is of unknown type 7"},
      {"a parent changed in the key alone", [&](auto &v) { reparent(v, u"c.txt", dirId, false); },
       "the thread record of \"c.txt\" names another folder or name"},
      {"an orphan: its parent changed, thread and all",
       [&](auto &v) { reparent(v, u"c.txt", 9999, true); }, "\"c.txt\" is in no folder"},
      {"folders inside each other, cut off from the root",
       [&](auto &v) { reparent(v, u"dir", subId, true); },
       "some entries are not under the root folder (folders inside themselves)"},
      {"a key length that does not match the name",
       [&](auto &v) {
         const auto r = find(v, u"b.bin", false);
         v[r.keyAt + 1] = uint8_t(v[r.keyAt + 1] + 2);
       },
       "a catalog key's length does not match its name"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = good;
    c.damage(damaged);
    ASSERT_NE(damaged, good);
    MemoryDevice device(std::move(damaged));
    try {
      hfsplus::VolumeReader reader(device, 0);
      reader.tree();
      ADD_FAILURE() << "no error";
    } catch (const Error &e) {
      EXPECT_EQ(std::string(e.what()), "damaged HFS+ volume: " + c.message);
    }
  }
  // The checker of the tests finds the written volume sound.
  EXPECT_EQ(hfspluscheck::describe(hfspluscheck::check(good)), "");
  MemoryDevice intact{std::vector<uint8_t>(good)};
  EXPECT_NO_THROW(hfsplus::VolumeReader(intact, 0).tree());
}
