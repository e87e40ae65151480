// Detach writes a read/write image back in place: files as attach left them keep their blocks,
// and what changed while mounted comes out exactly, as 7-Zip and sleuthkit read it.
#include "diskimage/diskfixture.h"
#include "diskimage/hfspluscheck.h"
#include "tools/hdiutilrun.h"

#include "diskimage/hfsplus/format.h"
#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/udif/imagereader.h"
#include "diskimage/udif/imagewriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sys/stat.h>

using namespace diskfixture;
namespace fs = std::filesystem;

namespace {

struct HdiutilInPlaceTest : ::testing::Test {
  fs::path dir = scratchDir();
  void TearDown() override { fs::remove_all(dir); }

  // A read/write image of the folder "stage", volume "V".
  fs::path createImage(const std::string &size) {
    const fs::path image = dir / "rw.dmg";
    const Output created =
        run(hdiutil() + " create -srcfolder " + quoted(dir / "stage") +
            " -volname V -fs HFS+ -format UDRW -size " + size + " " + quoted(image));
    EXPECT_EQ(created.status, 0) << created.text;
    return image;
  }

  // Every file of the image by path, read by 7-Zip.
  std::map<std::string, std::string> extracted(const fs::path &image) {
    const fs::path out = dir / "extracted";
    fs::remove_all(out);
    const Output x = run("7zz x -y -o" + quoted(out) + " " + quoted(image));
    EXPECT_EQ(x.status, 0) << x.text;
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(out))
      if (entry.is_regular_file())
        files[fs::relative(entry.path(), out / "V").string()] = readFile(entry.path());
    fs::remove_all(out);
    return files;
  }
};

// The first block of each file, by name, as the image's volume holds it.
std::map<std::string, uint32_t> firstBlocks(const fs::path &image) {
  auto reader = diskimage::udif::openImage(image.string());
  const diskimage::hfsplus::VolumeReader volume(*reader, 0);
  std::map<std::string, uint32_t> blocks;
  for (const auto &e : volume.tree().children)
    if (e.kind == diskimage::volume::SourceEntry::Kind::File && e.size > 0)
      blocks[e.name] = volume.fileRun(e.cnid)->first;
  return blocks;
}

ino_t inodeOf(const fs::path &path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

} // namespace

TEST_F(HdiutilInPlaceTest, UnchangedFilesKeepTheirBlocksAndChangesComeOutExactly) {
  std::map<std::string, std::string> expected = {{"big.bin", randomBytes(3'000'000, 1)},
                                                 {"same.txt", "unchanged"},
                                                 {"edit.txt", "before"},
                                                 {"gone.txt", "deleted while mounted"},
                                                 {"touched.bin", randomBytes(200'000, 2)}};
  for (const auto &[name, bytes] : expected)
    writeFile(dir / "stage" / name, bytes);
  const fs::path image = createImage("24m");
  const ino_t imageInode = inodeOf(image);

  // Two rounds, so the second updates a volume the first already updated.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto before = firstBlocks(image);
    const Mount m = attach(image);
    const fs::path vol = m.mountPoint;
    const std::string r = std::to_string(round);
    expected["edit.txt"] += " after " + r; // grows into a new block run
    writeFile(vol / "edit.txt", expected["edit.txt"]);
    if (round == 0) {
      fs::remove(vol / "gone.txt");
      expected.erase("gone.txt");
    }
    expected["new" + r + ".bin"] = randomBytes(1'500'000, 10 + round);
    writeFile(vol / ("new" + r + ".bin"), expected["new" + r + ".bin"]);
    // Same bytes and times, yet rewritten: only the status change time tells.
    const auto times = fs::last_write_time(vol / "touched.bin");
    writeFile(vol / "touched.bin", expected["touched.bin"]);
    fs::last_write_time(vol / "touched.bin", times);
    const Output detached = run(hdiutil() + " detach " + m.device);
    ASSERT_EQ(detached.status, 0) << detached.text;

    EXPECT_EQ(inodeOf(image), imageInode); // written where it is, not replaced
    const auto after = firstBlocks(image);
    EXPECT_EQ(after.at("big.bin"), before.at("big.bin"));
    EXPECT_EQ(after.at("same.txt"), before.at("same.txt"));
    EXPECT_NE(after.at("edit.txt"), before.at("edit.txt"));
    EXPECT_NE(after.at("touched.bin"), before.at("touched.bin"));

    const Output tested = run("7zz t " + quoted(image));
    EXPECT_EQ(tested.status, 0) << tested.text;
    EXPECT_EQ(tested.text.find("WARNING"), std::string::npos) << tested.text;
    EXPECT_TRUE(extracted(image) == expected);
    EXPECT_NO_THROW(diskimage::udif::openImage(image.string())->verify());
    // sleuthkit reads the catalog where it now is.
    const Output listing = run("fls -r " + quoted(image));
    EXPECT_NE(listing.text.find("new" + r + ".bin"), std::string::npos) << listing.text;
    EXPECT_EQ(listing.text.find("gone.txt"), std::string::npos) << listing.text;
  }
}

// A change too large for the room the old volume leaves beside it is written as a new image.
TEST_F(HdiutilInPlaceTest, ChangeThatDoesNotFitBesideTheOldVolumeRewritesTheImage) {
  writeFile(dir / "stage" / "half.bin", randomBytes(9'000'000, 3));
  const fs::path image = createImage("16m");
  const ino_t imageInode = inodeOf(image);
  const Mount m = attach(image);
  const std::string replaced = randomBytes(9'000'000, 4);
  writeFile(fs::path(m.mountPoint) / "half.bin", replaced);
  const Output detached = run(hdiutil() + " detach " + m.device);
  ASSERT_EQ(detached.status, 0) << detached.text;
  EXPECT_NE(inodeOf(image), imageInode);
  const auto files = extracted(image);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.at("half.bin") == replaced);
  EXPECT_NO_THROW(diskimage::udif::openImage(image.string())->verify());
}

// Volume headers changed (and the image's checksums made to fit): attach refuses each as a
// damaged volume, or takes it, and then detach writes the volume back, in place or, where the
// header is not laid out as the in-place update needs, as a new image. None is left attached
// with its changes dropped.
TEST_F(HdiutilInPlaceTest, ChangedHeadersAreRefusedOrWrittenBack) {
  writeFile(dir / "stage" / "a.bin", randomBytes(200'000, 5));
  writeFile(dir / "stage" / "sub" / "b.txt", "b");
  const fs::path image = createImage("8m");
  const std::string good = readFile(image);
  const uint64_t volumeSize = 8u << 20;
  using hfspluscheck::be32;
  auto header = [](std::string &v, int at) { return reinterpret_cast<uint8_t *>(&v[1024 + at]); };
  auto store32 = [](uint8_t *p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
      p[i] = uint8_t(value >> (24 - 8 * i));
  };
  auto add32 = [&](int at, uint32_t delta) {
    return [=](std::string &v) { store32(header(v, at), be32(header(v, at)) + delta); };
  };
  auto set32 = [&](int at, uint32_t value) {
    return [=](std::string &v) { store32(header(v, at), value); };
  };
  namespace vh = diskimage::hfsplus::vh;
  const int allocation = vh::kAllocationFileAt, extents = vh::kExtentsFileAt;
  const int catalog = vh::kCatalogFileAt, attributes = vh::kAttributesFileAt;
  struct Case {
    const char *what;
    std::function<void(std::string &)> change;
  } cases[] = {
      {"journaled", add32(vh::kAttributesAt, vh::kAttrJournaled)},
      {"a journal block", set32(vh::kJournalInfoBlockAt, 5)},
      {"more files counted", add32(vh::kFileCountAt, 7)},
      {"more folders counted", add32(vh::kFolderCountAt, 3)},
      {"no free blocks counted", set32(vh::kFreeBlocksAt, 0)},
      {"next allocation far out", set32(vh::kNextAllocationAt, 0xFFFFFFFF)},
      {"next catalog id taken", set32(vh::kNextCatalogIdAt, 16)},
      {"version 5", [&](std::string &v) { header(v, vh::kVersionAt)[1] = 5; }},
      {"a volume one block shorter", add32(vh::kTotalBlocksAt, uint32_t(-1))},
      {"block size halved", set32(vh::kBlockSizeAt, 2048)},
      {"bitmap over the catalog",
       [&](std::string &v) { store32(header(v, allocation + 16), be32(header(v, catalog + 16))); }},
      {"bitmap counting a block more than its extents", add32(allocation + 12, 1)},
      {"bitmap in two extents",
       [&](std::string &v) {
         const uint32_t start = be32(header(v, allocation + 16));
         const uint32_t count = be32(header(v, allocation + 20));
         store32(header(v, allocation + 20), count - 1);
         store32(header(v, allocation + 24), start + count - 1);
         store32(header(v, allocation + 28), 1);
       }},
      {"extents file beyond the volume", set32(extents + 16, 0x7FFFFFFF)},
      {"attributes file larger than its blocks",
       [&](std::string &v) { store32(header(v, attributes + 4), 0x7FFFFFFF); }},
      {"catalog clump changed", set32(catalog + 8, 4096)},
      {"a startup file over a file",
       [&](std::string &v) {
         const uint32_t start = be32(header(v, catalog + 16)) + be32(header(v, catalog + 20));
         store32(header(v, vh::kStartupFileAt + 4), 4096);
         store32(header(v, vh::kStartupFileAt + 12), 64);
         store32(header(v, vh::kStartupFileAt + 16), start + 16);
         store32(header(v, vh::kStartupFileAt + 20), 64);
       }},
  };
  size_t refused = 0, writtenBack = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string mutant = good;
    c.change(mutant);
    ASSERT_NE(mutant, good);
    writeFile(image, mutant.substr(0, volumeSize));
    diskimage::udif::appendFlatTrailer(*diskimage::FileDevice::openReadWrite(image.string()),
                                       volumeSize);
    const Output attached =
        run(hdiutil() + " attach " + quoted(image) + " -readwrite -noautoopen -nobrowse");
    if (attached.status != 0) {
      EXPECT_TRUE(
          attached.text.find("attach failed - damaged HFS+ volume: ") != std::string::npos ||
          attached.text.find("attach failed - unsupported HFS+ volume: ") != std::string::npos)
          << attached.text;
      std::printf("%-48s refused: %s", c.what, attached.text.c_str());
      ++refused;
      continue;
    }
    const ino_t before = inodeOf(image);
    const Mount m = parseAttach(attached.text);
    writeFile(fs::path(m.mountPoint) / "added.txt", "added");
    const Output detached = run(hdiutil() + " detach " + m.device + " -force");
    EXPECT_EQ(detached.status, 0) << detached.text;
    const auto files = extracted(image);
    EXPECT_EQ(files.count("added.txt"), 1u);
    EXPECT_EQ(files.count("a.bin"), 1u);
    std::string volume = readFile(image).substr(0, volumeSize);
    const hfspluscheck::Report report =
        hfspluscheck::check(std::vector<uint8_t>(volume.begin(), volume.end()));
    EXPECT_TRUE(report.problems.empty() && !report.alternateDiffers)
        << hfspluscheck::describe(report);
    EXPECT_NO_THROW(diskimage::udif::openImage(image.string())->verify());
    std::printf("%-48s written back %s\n", c.what,
                inodeOf(image) == before ? "in place" : "as a new image");
    ++writtenBack;
  }
  std::printf("%zu changed headers: %zu refused at attach, %zu written back at detach\n",
              std::size(cases), refused, writtenBack);
  EXPECT_GT(refused, 0u);
  EXPECT_GT(writtenBack, 0u);
}
