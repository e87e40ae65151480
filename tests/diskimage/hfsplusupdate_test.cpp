// Updating a volume in place: whenever the update stops, the image is a valid one holding a
// consistent volume with the old tree or the new one, never a mix, and a second update from
// there finishes it.
#include "diskfixture.h"
#include "hfspluscheck.h"

#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/hfsplus/volumewriter.h"
#include "diskimage/io/error.h"
#include "diskimage/mount/imageupdate.h"
#include "diskimage/udif/imagereader.h"
#include "diskimage/udif/imagewriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>

using namespace diskimage;
using namespace diskfixture;
namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>; // root file name → contents

// A device that fails its write number `failAt` (counting from 0) and every one after it, as a
// process killed there makes no more.
struct FailingDevice : MemoryDevice {
  using MemoryDevice::MemoryDevice;
  size_t writes = 0, failAt = SIZE_MAX;
  void writeAt(uint64_t offset, const void *data, size_t length) override {
    if (writes++ >= failAt)
      throw Error("stopped");
    MemoryDevice::writeAt(offset, data, length);
  }
};

Tree treeOf(const BlockDevice &device) {
  const hfsplus::VolumeReader volume(device, 0);
  Tree tree;
  for (const auto &e : volume.tree().children) {
    std::string bytes(e.size, '\0');
    volume.readFile(e.cnid, 0, bytes.data(), bytes.size());
    tree[e.name] = bytes;
  }
  return tree;
}

hfsplus::VolumeOptions options() {
  hfsplus::VolumeOptions o;
  o.volumeName = "V";
  o.size = 8u << 20;
  o.reserveBytes = 0;
  return o;
}

struct HfsPlusUpdateTest : ::testing::Test {
  fs::path dir = scratchDir();
  void TearDown() override { fs::remove_all(dir); }

  // The folder `src` now, with the CNIDs the volume on `device` gives its names, and the
  // files named in `kept` marked as holding their old bytes.
  std::optional<uint32_t> update(FailingDevice &device, const std::set<std::string> &kept) {
    volume::SourceEntry root = volume::scanFolder((dir / "src").string());
    hfsplus::ExistingVolume existing;
    {
      const hfsplus::VolumeReader old(device, 0);
      existing.layout = old.layout();
      for (const auto &e : old.tree().children)
        for (auto &c : root.children)
          if (c.name == e.name) {
            c.cnid = e.cnid;
            if (kept.count(e.name))
              existing.keptFiles[e.cnid] = *old.fileRun(e.cnid);
          }
    }
    return hfsplus::updateVolume(root, options(), existing, device, {});
  }
};

} // namespace

// The image's bytes, as a file for 7-Zip and as a device for our readers.
std::vector<uint8_t> bytesOf(const BlockDevice &device) {
  std::vector<uint8_t> bytes(device.size());
  device.readAt(0, bytes.data(), bytes.size());
  return bytes;
}

TEST_F(HfsPlusUpdateTest, AnImageUpdateStoppedAtEachWriteLeavesAValidImageAndAConsistentVolume) {
  const Tree before = {{"keep.bin", randomBytes(300'000, 1)},
                       {"gone.bin", randomBytes(200'000, 2)},
                       {"edit.txt", "short"}};
  for (const auto &[name, bytes] : before)
    writeFile(dir / "src" / name, bytes);
  const uint64_t volumeSize = options().size;
  std::vector<uint8_t> image;
  {
    auto file = FileDevice::create((dir / "rw.dmg").string());
    file->resize(volumeSize);
    volume::SourceEntry root = volume::scanFolder((dir / "src").string());
    hfsplus::writeVolume(root, options(), *file);
    udif::appendFlatTrailer(*file, volumeSize);
    image = bytesOf(*file);
  }
  const FailingDevice original{std::vector<uint8_t>(image)};
  ASSERT_EQ(treeOf(original), before);

  fs::remove(dir / "src" / "gone.bin");
  Tree after = before;
  after.erase("gone.bin");
  after["edit.txt"] = std::string(50'000, 'e');
  after["new.bin"] = randomBytes(700'000, 3);
  for (const char *name : {"edit.txt", "new.bin"})
    writeFile(dir / "src" / name, after[name]);

  // The update detach makes: the image's volume and trailer, keep.bin left where it is.
  auto updateImage = [&](FailingDevice &device) {
    volume::SourceEntry root = volume::scanFolder((dir / "src").string());
    std::set<uint32_t> unchanged;
    const hfsplus::VolumeReader old(device, 0);
    for (const auto &e : old.tree().children)
      for (auto &c : root.children)
        if (c.name == e.name) {
          c.cnid = e.cnid;
          if (c.name == "keep.bin")
            unchanged.insert(e.cnid);
        }
    return mount::updateImageInPlace(device, volumeSize, root, options(), unchanged);
  };
  // What a strict reader of each part says of the image: our checker of the volume, the UDIF
  // reader's checksums, and 7-Zip's test of the whole file.
  auto expectValid = [&](const FailingDevice &device, bool &alternateBehind) {
    std::vector<uint8_t> bytes = bytesOf(device);
    udif::ImageReader reader(std::make_unique<MemoryDevice>(bytes));
    EXPECT_NO_THROW(reader.verify());
    bytes.resize(volumeSize);
    const hfspluscheck::Report report = hfspluscheck::check(bytes);
    EXPECT_TRUE(report.problems.empty() && report.alternate.empty())
        << hfspluscheck::describe(report);
    alternateBehind = report.alternateDiffers;
    writeFile(dir / "stopped.dmg", std::string(image.size(), '\0'));
    auto file = FileDevice::openReadWrite((dir / "stopped.dmg").string());
    const std::vector<uint8_t> all = bytesOf(device);
    file->writeAt(0, all.data(), all.size());
    const Output tested = run("7zz t " + quoted(dir / "stopped.dmg"));
    EXPECT_EQ(tested.status, 0) << tested.text;
    EXPECT_EQ(tested.text.find("ERROR"), std::string::npos) << tested.text;
    EXPECT_EQ(tested.text.find("WARNING"), std::string::npos) << tested.text;
  };

  // How many writes a whole update makes; then a stop at each of them in turn.
  size_t total = 0;
  {
    FailingDevice device = original;
    ASSERT_TRUE(updateImage(device));
    EXPECT_EQ(treeOf(device), after);
    bool behind = true;
    expectValid(device, behind);
    EXPECT_FALSE(behind);
    total = device.writes;
  }
  ASSERT_GT(total, 6u);
  size_t newTree = 0, alternateBehind = 0;
  for (size_t stop = 0; stop < total; ++stop) {
    SCOPED_TRACE("stopped at write " + std::to_string(stop) + " of " + std::to_string(total));
    FailingDevice device = original;
    device.failAt = stop;
    EXPECT_THROW(updateImage(device), Error);
    bool behind = false;
    expectValid(device, behind);
    alternateBehind += behind;
    const Tree seen = treeOf(device);
    EXPECT_TRUE(seen == before || seen == after);
    newTree += seen == after;
    // The retry starts from what is there and ends with the new tree, both headers level.
    device.failAt = SIZE_MAX;
    ASSERT_TRUE(updateImage(device));
    EXPECT_EQ(treeOf(device), after);
    expectValid(device, behind);
    EXPECT_FALSE(behind);
  }
  // The primary header switches at one write: then the alternate one lags by a write, and the
  // last three stops (alternate header, the property list, the trailer) see the new tree.
  EXPECT_EQ(alternateBehind, 1u);
  EXPECT_EQ(newTree, 3u);
  std::printf("stopped the in-place update at each of its %zu writes\n", total);
}

TEST_F(HfsPlusUpdateTest, ChangesThatDoNotFitBesideTheOldVolumeWriteNothing) {
  writeFile(dir / "src" / "big.bin", randomBytes(5'000'000, 4));
  FailingDevice device(8u << 20);
  {
    volume::SourceEntry root = volume::scanFolder((dir / "src").string());
    hfsplus::writeVolume(root, options(), device);
  }
  const size_t writes = device.writes;
  writeFile(dir / "src" / "big.bin", randomBytes(5'000'000, 5));
  EXPECT_FALSE(update(device, {}));
  EXPECT_EQ(device.writes, writes);
}
