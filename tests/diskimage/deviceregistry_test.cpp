#include "diskimage/io/error.h"
#include "diskimage/mount/deviceregistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace diskimage::mount;
namespace fs = std::filesystem;

namespace {

DeviceRecord sample(const std::string &name) {
  DeviceRecord record;
  record.imagePath = "/tmp/x.dmg";
  record.volumeName = name;
  record.volumeCreateDate = 3'800'000'000u;
  record.nextCnid = 20;
  record.entries["Tab\tand\nnewline"] = EntryInfo{17, 0x4000, 3'700'000'000u};
  return record;
}

struct RegistryTest : ::testing::Test {
  void TearDown() override {
    DeviceRegistry registry;
    for (const DeviceRecord &record : registry.list()) {
      fs::remove_all(record.mountPoint);
      registry.remove(record.device);
    }
  }
};

} // namespace

TEST_F(RegistryTest, TakenNamesGetNumberedMountPointsAndRecordsRoundTrip) {
  DeviceRegistry registry;
  const DeviceRecord a = registry.add(sample("My/App"));
  DeviceRecord stamped = sample("My/App");
  stamped.entries["stamped"] = EntryInfo{18, 0, 1, 123456789012ull, 1'766'000'000'123'456'789ull};
  stamped.names = diskimage::unicode::NameForm::asCreated;
  const DeviceRecord b = registry.add(stamped);
  EXPECT_NE(a.device, b.device);
  EXPECT_EQ(a.device.rfind("/dev/disk", 0), 0u);
  EXPECT_EQ(fs::path(a.mountPoint).filename(), "My:App");
  EXPECT_EQ(fs::path(b.mountPoint).filename(), "My:App 1");
  EXPECT_NE(a.mountPoint.find("/Volumes/"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(b.mountPoint));

  const auto read = registry.find(b.device);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->volumeName, "My/App");
  EXPECT_EQ(read->volumeCreateDate, 3'800'000'000u);
  EXPECT_EQ(read->names, diskimage::unicode::NameForm::asCreated);
  EXPECT_EQ(registry.find(a.device)->names, diskimage::unicode::NameForm::decomposed);
  EXPECT_EQ(read->entries.at("Tab\tand\nnewline").finderFlags, 0x4000);
  EXPECT_EQ(read->entries.at("Tab\tand\nnewline").inode, 0u);
  EXPECT_EQ(read->entries.at("stamped").inode, 123456789012ull);
  EXPECT_EQ(read->entries.at("stamped").changeNs, 1'766'000'000'123'456'789ull);
  EXPECT_FALSE(registry.find("/dev/disk999"));
  EXPECT_THROW(registry.find("/dev/../etc"), diskimage::Error);
}

TEST_F(RegistryTest, ContainingFindsEntriesAndAllocatesCnidsOnce) {
  std::string mount;
  {
    DeviceRegistry registry;
    mount = registry.add(sample("Vol")).mountPoint;
  }
  DeviceRegistry registry;
  auto hit = registry.containing(mount + "/.background/../.background/bg.png");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->relativePath, ".background/bg.png");
  EXPECT_EQ(hit->record.cnidFor(hit->relativePath), 20u);
  EXPECT_EQ(hit->record.cnidFor(hit->relativePath), 20u);
  EXPECT_EQ(hit->record.cnidFor(""), 2u);
  hit->record.setFinderFlags("", 0x0400);
  registry.save(hit->record);

  auto again = registry.containing(mount);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->relativePath, "");
  EXPECT_EQ(again->record.finderFlags(""), 0x0400);
  EXPECT_EQ(again->record.nextCnid, 21u);
  EXPECT_FALSE(registry.containing(mount + " 2/x"));
  EXPECT_FALSE(registry.containing("/etc/passwd"));
}

TEST_F(RegistryTest, ConcurrentProcessesNeverShareACnid) {
  std::string device;
  {
    DeviceRegistry registry;
    device = registry.add(sample("Busy")).device;
  }
  constexpr int kProcesses = 6, kEach = 20;
  for (int p = 0; p < kProcesses; ++p) {
    if (::fork() == 0) {
      for (int i = 0; i < kEach; ++i) {
        DeviceRegistry registry;
        DeviceRecord record = *registry.find(device);
        record.cnidFor("p" + std::to_string(p) + "-" + std::to_string(i));
        registry.save(record);
      }
      ::_exit(0);
    }
  }
  for (int p = 0; p < kProcesses; ++p) {
    int status = 0;
    ::wait(&status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  DeviceRegistry registry;
  const DeviceRecord record = *registry.find(device);
  std::set<uint32_t> cnids;
  for (const auto &[rel, info] : record.entries)
    cnids.insert(info.cnid);
  EXPECT_EQ(cnids.size(), record.entries.size());
  EXPECT_EQ(record.entries.size(), 1u + kProcesses * kEach);
  EXPECT_EQ(record.nextCnid, 20u + kProcesses * kEach);
}
