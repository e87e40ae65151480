#include "diskfixture.h"

#include "diskimage/io/blockdevice.h"
#include "diskimage/io/error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace diskimage;
namespace fs = std::filesystem;

namespace {

struct BlockDeviceTest : ::testing::Test {
  fs::path dir = diskfixture::scratchDir();
  void TearDown() override { fs::remove_all(dir); }
};

struct Fd {
  int fd;
  explicit Fd(const fs::path &path, int flags)
      : fd(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
  ~Fd() { ::close(fd); }
};

} // namespace

// The kernel copy (FileDevice) and the buffered one (MemoryDevice) agree, both ways, for
// lengths around the 1 MiB copy buffer and at odd offsets; a short source stops the copy.
TEST_F(BlockDeviceTest, CopiesToAndFromFilesMatchTheBytesThroughEitherPath) {
  const std::string bytes = diskfixture::randomBytes(3 * (1u << 20) + 777, 5);
  diskfixture::writeFile(dir / "source", bytes);
  struct Case {
    uint64_t deviceOffset, fileOffset, length;
  } cases[] = {{0, 0, bytes.size()}, {4096, 1, (1u << 20) + 1}, {13, 5000, 100}, {0, 0, 0}};
  for (bool file : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(file) + " " + std::to_string(c.length));
      std::unique_ptr<BlockDevice> device;
      if (file) {
        auto f = FileDevice::create((dir / "device").string());
        f->resize(4u << 20);
        device = std::move(f);
      } else {
        device = std::make_unique<MemoryDevice>(4u << 20);
      }
      const Fd in(dir / "source", O_RDONLY);
      EXPECT_EQ(device->copyFromFile(c.deviceOffset, in.fd, c.fileOffset, c.length), c.length);
      std::string stored(c.length, '\0');
      device->readAt(c.deviceOffset, stored.data(), stored.size());
      EXPECT_TRUE(stored == bytes.substr(c.fileOffset, c.length));

      const Fd out(dir / "copy", O_RDWR | O_CREAT | O_TRUNC);
      device->copyToFile(c.deviceOffset, out.fd, 3, c.length);
      EXPECT_TRUE(diskfixture::readFile(dir / "copy") ==
                  std::string(c.length ? 3 : 0, '\0') + bytes.substr(c.fileOffset, c.length));
    }
    const Fd in(dir / "source", O_RDONLY);
    MemoryDevice memory(8u << 20);
    EXPECT_EQ(memory.copyFromFile(0, in.fd, 1000, 5u << 20), bytes.size() - 1000);
  }
}

TEST_F(BlockDeviceTest, DataRunsSkipHolesAndReadsPastTheEndFail) {
  auto file = FileDevice::create((dir / "sparse").string());
  file->resize(64u << 20);
  const std::string data(8192, 'd');
  file->writeAt(16u << 20, data.data(), data.size());
  const auto [start, end] = file->dataRunFrom(0);
  // A file system without hole lookup reports everything as data; both are right.
  if (start != 0) {
    EXPECT_EQ(start, 16u << 20);
    EXPECT_GE(end, (16u << 20) + data.size());
    EXPECT_EQ(file->dataRunFrom(end), std::make_pair(uint64_t(64u << 20), uint64_t(64u << 20)));
  }
  const Fd out(dir / "copy", O_RDWR | O_CREAT | O_TRUNC);
  EXPECT_THROW(file->copyToFile((64u << 20) - 10, out.fd, 0, 11), Error);
}

// Copies keep holes: a sparse file's holes become holes of the device, over whatever bytes
// were there, and zero blocks read from a device are left out of the file they are copied to.
TEST_F(BlockDeviceTest, HolesAndZeroBlocksStayHolesInBothDirections) {
  constexpr uint64_t kMiB = 1u << 20;
  auto blocksOf = [](int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return uint64_t(st.st_blocks) * 512;
  };
  const std::string data = diskfixture::randomBytes(5000, 9);
  {
    const Fd sparse(dir / "sparse", O_RDWR | O_CREAT | O_TRUNC);
    ASSERT_EQ(::pwrite(sparse.fd, data.data(), data.size(), 3 * kMiB + 100), ssize_t(data.size()));
    ASSERT_EQ(::ftruncate(sparse.fd, 8 * kMiB), 0);
  }
  auto device = FileDevice::create((dir / "device").string());
  const std::string old = diskfixture::randomBytes(8 * kMiB, 3); // what a deleted file left
  device->writeAt(0, old.data(), old.size());
  const Fd in(dir / "sparse", O_RDONLY);
  EXPECT_EQ(device->copyFromFile(0, in.fd, 0, 9 * kMiB), 8 * kMiB);
  std::string copied(8 * kMiB, '\0');
  device->readAt(0, copied.data(), copied.size());
  std::string expected(8 * kMiB, '\0');
  expected.replace(3 * kMiB + 100, data.size(), data);
  EXPECT_TRUE(copied == expected);
  const Fd deviceFd(dir / "device", O_RDONLY);
  EXPECT_LE(blocksOf(deviceFd.fd), 64u * 1024);

  // Out of memory (read and scanned) and out of a file (its stored runs): the same holes.
  MemoryDevice memory(std::vector<uint8_t>(expected.begin(), expected.end()));
  for (const BlockDevice *source : {static_cast<const BlockDevice *>(&memory),
                                    static_cast<const BlockDevice *>(device.get())}) {
    const Fd out(dir / "out", O_RDWR | O_CREAT | O_TRUNC);
    source->copyToFile(0, out.fd, 0, 8 * kMiB);
    ASSERT_EQ(::ftruncate(out.fd, 8 * kMiB), 0);
    EXPECT_TRUE(diskfixture::readFile(dir / "out") == expected);
    EXPECT_LE(blocksOf(out.fd), 64u * 1024);
  }
}
