// Updating a volume in place: whenever the update stops, the volume reads as the old tree or
// the new one, never a mix, and a second update from there finishes it.
#include "diskfixture.h"

#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/hfsplus/volumewriter.h"
#include "diskimage/io/error.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

using namespace diskimage;
using namespace diskfixture;
namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>; // root file name → contents

// A device that fails its write number `failAt` (counting from 0), as a process killed there.
struct FailingDevice : MemoryDevice {
  using MemoryDevice::MemoryDevice;
  size_t writes = 0, failAt = SIZE_MAX;
  void writeAt(uint64_t offset, const void *data, size_t length) override {
    if (writes++ == failAt)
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

TEST_F(HfsPlusUpdateTest, AnUpdateStoppedAtAnyWriteLeavesTheOldOrTheNewTree) {
  const Tree before = {{"keep.bin", randomBytes(300'000, 1)},
                       {"gone.bin", randomBytes(200'000, 2)},
                       {"edit.txt", "short"}};
  for (const auto &[name, bytes] : before)
    writeFile(dir / "src" / name, bytes);
  FailingDevice original(8u << 20);
  {
    volume::SourceEntry root = volume::scanFolder((dir / "src").string());
    hfsplus::writeVolume(root, options(), original);
  }
  ASSERT_EQ(treeOf(original), before);
  original.writes = 0;

  fs::remove(dir / "src" / "gone.bin");
  Tree after = before;
  after.erase("gone.bin");
  after["edit.txt"] = std::string(50'000, 'e');
  after["new.bin"] = randomBytes(700'000, 3);
  for (const char *name : {"edit.txt", "new.bin"})
    writeFile(dir / "src" / name, after[name]);

  // How many writes a whole update makes; then each way of stopping it.
  size_t total = 0;
  {
    FailingDevice device = original;
    ASSERT_TRUE(update(device, {"keep.bin"}));
    EXPECT_EQ(treeOf(device), after);
    total = device.writes;
  }
  ASSERT_GT(total, 4u);
  for (const size_t stop : {size_t(0), size_t(1), total / 2, total - 3, total - 2, total - 1}) {
    SCOPED_TRACE(stop);
    FailingDevice device = original;
    device.failAt = stop;
    EXPECT_THROW(update(device, {"keep.bin"}), Error);
    const Tree seen = treeOf(device);
    EXPECT_TRUE(seen == before || seen == after);
    // The retry starts from what is there and ends with the new tree.
    device.failAt = SIZE_MAX;
    ASSERT_TRUE(update(device, {"keep.bin"}));
    EXPECT_EQ(treeOf(device), after);
  }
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
