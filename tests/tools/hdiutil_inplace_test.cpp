// Detach writes a read/write image back in place: files as attach left them keep their blocks,
// and what changed while mounted comes out exactly, as 7-Zip and sleuthkit read it.
#include "diskimage/diskfixture.h"
#include "tools/hdiutilrun.h"

#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/udif/imagereader.h"

#include <gtest/gtest.h>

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
