#include "diskimage/diskfixture.h"
#include "tools/hdiutilrun.h"

#include "diskimage/apfs/containerreader.h"
#include "diskimage/hfsplus/format.h"
#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/mount/deviceregistry.h"
#include "diskimage/mount/runtimedir.h"
#include "diskimage/udif/imagereader.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace diskfixture;
namespace fs = std::filesystem;

namespace {

// The volume's paths as 7-Zip lists them, without an HFS+ volume's two private folders. It puts
// an HFS+ volume's entries in a folder named after the volume, an APFS volume's at the top.
std::set<std::string> listed(const fs::path &image, bool inVolumeFolder = true) {
  std::set<std::string> paths;
  std::istringstream lines(run("7zz l -slt " + diskfixture::quoted(image)).text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Path = ", 0) != 0 || line.size() <= 7 || line[7] == '/')
      continue;
    const std::string path = line.substr(7);
    if (!inVolumeFolder && path != image.string() && path != "0.apfs") // image, partition
      paths.insert(path);
    else if (inVolumeFolder && path.find('/') != std::string::npos)
      paths.insert(path.substr(path.find('/') + 1));
  }
  paths.erase("[HFS+ Private Data]");
  paths.erase(".HFS+ Private Directory Data\r");
  return paths;
}

uint32_t cnidOf(const diskimage::volume::SourceEntry &root, const std::string &name) {
  for (const auto &c : root.children)
    if (c.name == name)
      return c.cnid;
  return 0;
}

// A reader for the image's volume, of whichever file system it holds.
std::unique_ptr<diskimage::volume::VolumeContents> volumeOf(const diskimage::BlockDevice &image) {
  if (diskimage::apfs::ContainerReader::isContainer(image, 0))
    return std::make_unique<diskimage::apfs::ContainerReader>(image, 0);
  return std::make_unique<diskimage::hfsplus::VolumeReader>(image, 0);
}

struct HdiutilTest : ::testing::Test {
  fs::path dir = scratchDir();
  void TearDown() override { fs::remove_all(dir); }
};

struct FileSystemCase {
  std::string fs, size;
  std::string composedCafe; // how the root's "Café" is stored
};

void PrintTo(const FileSystemCase &c, std::ostream *out) {
  *out << c.fs;
}

struct HdiutilFileSystemTest : HdiutilTest, ::testing::WithParamInterface<FileSystemCase> {};

} // namespace

TEST_P(HdiutilFileSystemTest, CreateAttachChangeDetachConvertKeepsExactlyTheChangedTree) {
  const FileSystemCase &c = GetParam();
  makeStandardTree(dir / "stage");
  const fs::path image = dir / "temp.dmg";
  const Output created =
      run(hdiutil() + " create -srcfolder " + diskfixture::quoted(dir / "stage") +
          " -volname 'My App' -fs " + c.fs + " -fsargs '-c c=64,a=16,e=16' -format UDRW -size " +
          c.size + " " + diskfixture::quoted(image));
  ASSERT_EQ(created.status, 0) << created.text;
  uint32_t linkCnid = 0;
  {
    auto reader = diskimage::udif::openImage(image.string());
    linkCnid = cnidOf(volumeOf(*reader)->tree(), "Applications");
  }

  const Mount m = attach(image);
  ASSERT_EQ(m.device.rfind("/dev/disk", 0), 0u);
  ASSERT_EQ(fs::path(m.mountPoint).filename(), "My App");
  const fs::path vol = m.mountPoint;
  EXPECT_EQ(readFile(vol / "a.txt"), "hello\n");
  EXPECT_EQ(fs::read_symlink(vol / "Applications"), "/Applications");
  fs::remove(vol / "a.txt");
  writeFile(vol / "new.txt", "new");
  writeFile(vol / "sub" / "deeper" / "big.bin", randomBytes(1'500'000, 9));
  writeFile(vol / ".VolumeIcon.icns", "icns");
  {
    // What SetFile -a C does to the mounted root.
    diskimage::mount::DeviceRegistry registry;
    auto hit = registry.containing(m.mountPoint);
    ASSERT_TRUE(hit);
    hit->record.setFinderFlags("", diskimage::hfsplus::kHasCustomIcon);
    registry.save(hit->record);
  }
  const Output detached = run(hdiutil() + " detach " + m.device + " -force");
  ASSERT_EQ(detached.status, 0) << detached.text;
  EXPECT_FALSE(fs::exists(vol));
  // The folder was moved aside on disk, out of the runtime folder, and goes in the background.
  EXPECT_NE(vol.string().rfind(diskimage::mount::runtimeDir(), 0), 0u);
  const fs::path removing = diskimage::mount::removingDir();
  for (int i = 0; i < 500 && !fs::is_empty(removing); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::is_empty(removing));
  if (c.fs == "APFS") { // the read/write image's data fork is the container itself
    const Output check = run("apfsck -cuw " + diskfixture::quoted(image));
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_EQ(check.text, "");
  }

  const fs::path final = dir / "final.dmg";
  const Output converted =
      run(hdiutil() + " convert " + diskfixture::quoted(image) + " -format UDZO -o " +
          diskfixture::quoted(final) + " -imagekey zlib-level=9");
  ASSERT_EQ(converted.status, 0) << converted.text;
  const Output test = run("7zz t " + diskfixture::quoted(final));
  EXPECT_EQ(test.status, 0) << test.text;
  EXPECT_EQ(test.text.find("WARNING"), std::string::npos) << test.text;
  const std::set<std::string> expected = {".VolumeIcon.icns",
                                          "Applications",
                                          c.composedCafe,
                                          "empty",
                                          "new.txt",
                                          "sub",
                                          "sub/Cafe\xCC\x81",
                                          "sub/deeper",
                                          "sub/deeper/big.bin",
                                          "sub/deeper/emptydir"};
  EXPECT_EQ(listed(final, c.fs == "HFS+"), expected);

  auto reader = diskimage::udif::openImage(final.string());
  const auto volume = volumeOf(*reader);
  const auto root = volume->tree();
  EXPECT_EQ(root.finderFlags, diskimage::hfsplus::kHasCustomIcon);
  EXPECT_EQ(cnidOf(root, "Applications"), linkCnid);
  EXPECT_EQ(volume->info().name, "My App");

  // internet-enable checks the image and leaves it as it is.
  const std::string before = readFile(final);
  const Output enabled = run(hdiutil() + " internet-enable -yes " + diskfixture::quoted(final));
  EXPECT_EQ(enabled.status, 0) << enabled.text;
  EXPECT_EQ(readFile(final), before);

  // The compressed image attaches read-only, with the changed bytes.
  const Output ro =
      run(hdiutil() + " attach " + diskfixture::quoted(final) + " -readonly -nobrowse");
  ASSERT_EQ(ro.status, 0) << ro.text;
  const Mount mro = parseAttach(ro.text);
  EXPECT_EQ(readFile(fs::path(mro.mountPoint) / "sub" / "deeper" / "big.bin"),
            randomBytes(1'500'000, 9));
  EXPECT_EQ(run(hdiutil() + " detach " + diskfixture::quoted(mro.mountPoint)).status, 0);

  // Convert copies the volume whatever its file system: an encrypted ULFO copy attaches with
  // the same tree.
  const fs::path locked = dir / "locked.dmg";
  const Output encrypted =
      run("printf secret | " + hdiutil() + " convert " + diskfixture::quoted(final) +
          " -format ULFO -encryption AES-128 -stdinpass -o " + diskfixture::quoted(locked));
  ASSERT_EQ(encrypted.status, 0) << encrypted.text;
  const Output opened = run("printf secret | " + hdiutil() + " attach " +
                            diskfixture::quoted(locked) + " -stdinpass -nobrowse");
  ASSERT_EQ(opened.status, 0) << opened.text;
  const Mount menc = parseAttach(opened.text);
  EXPECT_EQ(readFile(fs::path(menc.mountPoint) / "new.txt"), "new");
  EXPECT_EQ(fs::read_symlink(fs::path(menc.mountPoint) / "Applications"), "/Applications");
  EXPECT_EQ(run(hdiutil() + " detach " + menc.device).status, 0);
}

INSTANTIATE_TEST_SUITE_P(, HdiutilFileSystemTest,
                         ::testing::Values(FileSystemCase{"HFS+", "40m", "Cafe\xCC\x81"},
                                           FileSystemCase{"APFS", "130m", "Caf\xC3\xA9"}),
                         [](const auto &info) {
                           return info.param.fs == "APFS" ? std::string("Apfs")
                                                          : std::string("HfsPlus");
                         });

TEST_F(HdiutilTest, TwoImagesOfOneNameAttachSideBySide) {
  writeFile(dir / "stage" / "x", "x");
  std::vector<fs::path> images;
  for (int i = 0; i < 4; ++i) {
    images.push_back(dir / ("img" + std::to_string(i) + ".dmg"));
    ASSERT_EQ(run(hdiutil() + " create -srcfolder " + diskfixture::quoted(dir / "stage") +
                  " -volname Same -fs HFS+ -format UDRW -size 8m " +
                  diskfixture::quoted(images.back()))
                  .status,
              0);
  }
  // Four attaches at once, as from parallel builds.
  std::string command;
  for (const fs::path &image : images)
    command += hdiutil() + " attach " + diskfixture::quoted(image) + " -readwrite -nobrowse & ";
  const Output out = run("( " + command + "wait )");
  std::set<std::string> devices, names;
  std::istringstream lines(out.text);
  for (std::string line; std::getline(lines, line);) {
    const Mount m = parseAttach(line);
    devices.insert(m.device);
    names.insert(fs::path(m.mountPoint).filename().string());
  }
  EXPECT_EQ(devices.size(), 4u) << out.text;
  EXPECT_EQ(names, (std::set<std::string>{"Same", "Same 1", "Same 2", "Same 3"})) << out.text;
  for (const std::string &device : devices)
    EXPECT_EQ(run(hdiutil() + " detach " + device).status, 0);
}

// info names each attached image by its file, with its device, until it is detached.
TEST_F(HdiutilTest, InfoListsTheAttachedImages) {
  writeFile(dir / "stage" / "x", "x");
  const fs::path image = dir / "listed.dmg";
  ASSERT_EQ(run(hdiutil() + " create -srcfolder " + diskfixture::quoted(dir / "stage") +
                " -volname Listed -fs HFS+ -format UDRW -size 8m " + diskfixture::quoted(image))
                .status,
            0);
  EXPECT_EQ(run(hdiutil() + " info").text, "");
  const Mount m = attach(image);
  const Output listed = run(hdiutil() + " info");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.text, "================================================\n"
                         "image-path      : " +
                             fs::canonical(image).string() +
                             "\n"
                             "writeable       : TRUE\n" +
                             m.device + "\t\t" + m.mountPoint + "\n");
  EXPECT_EQ(run(hdiutil() + " detach " + m.device).status, 0);
  EXPECT_EQ(run(hdiutil() + " info").text, "");
}

TEST_F(HdiutilTest, BadInputGivesOneErrorExitOneAndNoOutputFile) {
  writeFile(dir / "stage" / "big", std::string(6u << 20, 'b'));
  writeFile(dir / "clash" / "README", "1");
  writeFile(dir / "clash" / "ReadMe", "2");
  const fs::path good = dir / "good.dmg";
  ASSERT_EQ(run(hdiutil() + " create -srcfolder " + diskfixture::quoted(dir / "stage") +
                " -volname V -fs HFS+ -format UDRW -size 16m " + diskfixture::quoted(good))
                .status,
            0);
  const std::string image = good.string();
  const std::string bytes = readFile(good);
  writeFile(dir / "truncated.dmg", bytes.substr(0, bytes.size() / 2));
  std::string corrupt = bytes;
  corrupt[bytes.size() - 512 + 40] ^= 1; // the trailer's data-fork length field... (offset 32+)
  for (size_t i = 1024; i < 1536; ++i)
    corrupt[i] = 0; // and no volume header
  writeFile(dir / "corrupt.dmg", corrupt);
  writeFile(dir / "garbage.dmg", randomBytes(100000, 3));
  std::string flipped = bytes;
  flipped[5u << 20] ^= 1; // inside the big file: only the checksums can tell
  const fs::path flippedImage = dir / "flipped.dmg";
  writeFile(flippedImage, flipped);
  // One byte of the file's data changed: only the checksums tell.
  std::string damaged = bytes;
  damaged[damaged.find(std::string(4096, 'b')) + 5000] = 'c';
  writeFile(dir / "damaged.dmg", damaged);
  // An APFS image whose container superblock no longer matches its checksum.
  const fs::path apfs = dir / "apfs.dmg";
  ASSERT_EQ(run(hdiutil() + " create -srcfolder " + diskfixture::quoted(dir / "stage") +
                " -volname V -fs APFS -format UDRW " + diskfixture::quoted(apfs))
                .status,
            0);
  std::string damagedApfs = readFile(apfs);
  damagedApfs[200] ^= 1;
  writeFile(dir / "damaged-apfs.dmg", damagedApfs);
  fs::remove(apfs);

  const std::string out = (dir / "out.dmg").string();
  const std::string src = " -srcfolder " + diskfixture::quoted(dir / "stage");
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"frobnicate", "unknown verb"},
      {"create" + src + " -bogus " + out, "create failed - unknown option -bogus"},
      {"create" + src + " -fs ZFS -format UDRW -size 40m " + out,
       "create failed - file system ZFS is not supported"},
      {"create" + src + " -fs HFS+ -format UDRW -size 4m " + out,
       "create failed - the contents need"},
      {"create -srcfolder " + diskfixture::quoted(dir / "clash") + " -size 8m " + out,
       "are the same to HFS+"},
      {"create -srcfolder " + diskfixture::quoted(dir / "clash") + " -fs APFS -size 8m " + out,
       "are the same to APFS"},
      {"create -srcfolder " + diskfixture::quoted(dir / "missing") + " -size 8m " + out,
       "create failed - "},
      {"create" + src + " -fs HFS+ -format UDRW -size 40x " + out, "invalid size"},
      // Sizes beyond 2^32 blocks of 4 KiB, also those that would wrap around 64 bits.
      {"create" + src + " -format UDRW -size 17592186044456m " + out,
       "is larger than an HFS+ volume can be (16777215 MB at most)"},
      {"create" + src + " -format UDRW -size 16777216m " + out, "larger than an HFS+ volume"},
      {"create" + src + " -format UDRW -size 16t " + out, "larger than an HFS+ volume"},
      {"create" + src + " -format UDRW -size -40m " + out, "invalid size -40m"},
      {"convert " + image + " -format UDZO -encryption AES-256 -stdinpass -o " + out +
           " </dev/null",
       "no passphrase on standard input"},
      {"convert " + image + " -format UDXX -o " + out, "invalid image format"},
      {"convert " + image + " -format UDZO -imagekey zlib-level=12 -o " + out, "-imagekey"},
      {"convert " + diskfixture::quoted(dir / "truncated.dmg") + " -format UDZO -o " + out,
       "convert failed - "},
      {"convert " + diskfixture::quoted(dir / "garbage.dmg") + " -format UDZO -o " + out,
       "not a recognizable disk image"},
      {"convert " + diskfixture::quoted(dir / "damaged.dmg") + " -format UDRO -o " + out,
       "damaged.dmg: damaged image: checksum mismatch in its data"},
      {"convert " + diskfixture::quoted(dir / "damaged.dmg") + " -format ULFO -o " + out,
       "damaged.dmg: damaged image: checksum mismatch in its data"},
      {"attach " + diskfixture::quoted(dir / "truncated.dmg") + " -readwrite", "attach failed - "},
      {"attach " + diskfixture::quoted(dir / "corrupt.dmg") + " -readwrite -noverify",
       "attach failed - "},
      {"attach " + diskfixture::quoted(dir / "garbage.dmg"), "attach failed - "},
      {"attach " + diskfixture::quoted(flippedImage) + " -readwrite",
       "attach failed - " + flippedImage.string() +
           ": damaged image: checksum mismatch in its data"},
      {"convert " + diskfixture::quoted(flippedImage) + " -format UDZO -o " + out,
       "convert failed - " + flippedImage.string() + ": damaged image: checksum mismatch"},
      {"attach " + diskfixture::quoted(dir / "damaged-apfs.dmg") + " -readwrite -noverify",
       "attach failed - damaged APFS volume: the container superblock has a bad checksum"},
      {"attach " + image + " -readwrite -wat", "unknown option -wat"},
      {"detach /dev/disk77", "detach failed - /dev/disk77: No such file or directory"},
  };
  for (const Case &c : cases) {
    const Output result = run(hdiutil() + " " + c.args);
    EXPECT_EQ(result.status, 1) << c.args << "\n" << result.text;
    EXPECT_NE(result.text.find(c.message), std::string::npos) << c.args << "\n" << result.text;
    EXPECT_FALSE(fs::exists(out)) << c.args;
  }
  // Nothing half-written is left beside the outputs, and no volume stayed attached.
  for (const auto &entry : fs::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  diskimage::mount::DeviceRegistry registry;
  EXPECT_TRUE(registry.list().empty());
}

TEST_F(HdiutilTest, UdzoAtEachLevelIsReadBackExactlyBy7zipAndDmg2img) {
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i)
    text += "line " + std::to_string(i * 7919 % 100003) + " of a release note\n";
  writeFile(dir / "stage" / "notes.txt", text);
  writeFile(dir / "stage" / "blob.bin", randomBytes(1'200'000, 4));
  const fs::path image = dir / "temp.dmg";
  ASSERT_EQ(run(hdiutil() + " create -srcfolder " + diskfixture::quoted(dir / "stage") +
                " -volname Levels -fs HFS+ -format UDRW -size 12m " + diskfixture::quoted(image))
                .status,
            0);
  const std::string flat = readFile(image);
  const size_t volumeSize = size_t(diskimage::udif::openImage(image.string())->size());

  std::map<std::string, uintmax_t> sizes;
  for (const std::string key : {"", "zlib-level=1", "zlib-level=6", "zlib-level=9"}) {
    SCOPED_TRACE(key);
    const fs::path out = dir / ("udzo" + key.substr(key.find('=') + 1) + ".dmg");
    const Output converted =
        run(hdiutil() + " convert " + diskfixture::quoted(image) + " -format UDZO -o " +
            diskfixture::quoted(out) + (key.empty() ? "" : " -imagekey " + key));
    ASSERT_EQ(converted.status, 0) << converted.text;
    sizes[key] = fs::file_size(out);
    const Output tested = run("7zz t " + diskfixture::quoted(out));
    EXPECT_EQ(tested.status, 0) << tested.text;
    EXPECT_EQ(tested.text.find("WARNING"), std::string::npos) << tested.text;
    const fs::path unpacked = dir / "unpacked";
    ASSERT_EQ(
        run("7zz x -y -o" + diskfixture::quoted(unpacked) + " " + diskfixture::quoted(out)).status,
        0);
    EXPECT_TRUE(readFile(unpacked / "Levels" / "notes.txt") == text);
    fs::remove_all(unpacked);
    const fs::path raw = dir / "volume.raw";
    ASSERT_EQ(
        run("dmg2img -i " + diskfixture::quoted(out) + " -o " + diskfixture::quoted(raw)).status,
        0);
    EXPECT_TRUE(readFile(raw) == flat.substr(0, volumeSize));
    fs::remove(raw);
  }
  EXPECT_LT(sizes["zlib-level=9"], sizes["zlib-level=1"]);
  EXPECT_EQ(sizes[""], sizes["zlib-level=6"]);
}
