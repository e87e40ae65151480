// Zeros cost no disk: a sparse file stays sparse through create, attach, detach and convert, in
// the images (UDRW, and what UDZO holds as zero chunks) and in the mount folder's files. The
// disk use is printed beside the apparent size, as du shows them.
#include "diskimage/diskfixture.h"
#include "tools/hdiutilrun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace diskfixture;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMiB = 1u << 20;
constexpr uint64_t kApparent = 1024 * kMiB; // the sparse file's size

// Where the sparse file has bytes: its start, a run inside one 1 MiB chunk with zeros on both
// sides, and its last bytes.
struct Piece {
  uint64_t at;
  std::string bytes;
};
const std::vector<Piece> &pieces() {
  static const std::vector<Piece> p = {{0, randomBytes(100'000, 1)},
                                       {512 * kMiB + 300 * 1024, randomBytes(8192, 2)},
                                       {kApparent - 5, "tail!"}};
  return p;
}

void writeSparseFile(const fs::path &path) {
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  for (const Piece &p : pieces())
    ASSERT_EQ(::pwrite(fd, p.bytes.data(), p.bytes.size(), off_t(p.at)), ssize_t(p.bytes.size()));
  ::close(fd);
}

// The file reads as the sparse file: its pieces where they were, zeros elsewhere (checked by
// the data runs the file system reports, so nothing in the holes is read).
void expectSameSparseFile(const fs::path &path) {
  ASSERT_EQ(fs::file_size(path), kApparent) << path;
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << path;
  for (const Piece &p : pieces()) {
    std::string read(p.bytes.size(), '\0');
    ASSERT_EQ(::pread(fd, read.data(), read.size(), off_t(p.at)), ssize_t(read.size()));
    EXPECT_TRUE(read == p.bytes) << path << " at " << p.at;
  }
  // Every stored byte outside the pieces is zero.
  for (off_t at = 0; (at = ::lseek(fd, at, SEEK_DATA)) >= 0;) {
    const off_t end = ::lseek(fd, at, SEEK_HOLE);
    std::vector<char> run(size_t(end - at));
    ASSERT_EQ(::pread(fd, run.data(), run.size(), at), ssize_t(run.size()));
    for (const Piece &p : pieces())
      for (uint64_t i = 0; i < p.bytes.size(); ++i)
        if (p.at + i >= uint64_t(at) && p.at + i < uint64_t(end))
          run[size_t(p.at + i - uint64_t(at))] = 0;
    EXPECT_TRUE(std::all_of(run.begin(), run.end(), [](char c) { return c == 0; }))
        << path << " has stored bytes at " << at;
    at = end;
  }
  ::close(fd);
}

// Bytes on disk, as du counts them.
uint64_t diskUse(const fs::path &path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return uint64_t(st.st_blocks) * 512;
}

struct HdiutilSparseTest : ::testing::Test {
  fs::path dir = scratchDir();
  void TearDown() override { fs::remove_all(dir); }

  // Prints what du counts beside the apparent size, and checks the file holds at most
  // `limit` bytes.
  void expectSparse(const fs::path &path, const std::string &what, uint64_t limit) {
    const Output used = run("du -k " + quoted(path) + " | cut -f1");
    const Output apparent = run("du -k --apparent-size " + quoted(path) + " | cut -f1");
    std::printf("%-34s du %7lu KiB, apparent %8lu KiB\n", what.c_str(), std::stoul("0" + used.text),
                std::stoul("0" + apparent.text));
    EXPECT_LE(diskUse(path), limit) << what;
  }

  fs::path create(const std::string &fs, const std::string &format, const std::string &name) {
    const fs::path image = dir / name;
    const Output out =
        run(hdiutil() + " create -srcfolder " + quoted(dir / "stage") + " -volname Sparse -fs " +
            fs + " -format " + format + " -size 1100m " + quoted(image));
    EXPECT_EQ(out.status, 0) << out.text;
    return image;
  }

  fs::path convert(const fs::path &image, const std::string &format, const std::string &name) {
    const fs::path out = dir / name;
    const Output converted =
        run(hdiutil() + " convert " + quoted(image) + " -format " + format + " -o " + quoted(out));
    EXPECT_EQ(converted.status, 0) << converted.text;
    return out;
  }
};

} // namespace

TEST_F(HdiutilSparseTest, ZerosStayHolesThroughCreateAttachDetachAndConvert) {
  writeSparseFile(dir / "stage" / "sparse.bin");
  writeFile(dir / "stage" / "small.txt", "small");
  // A small file with a hole, between small files that are copied together.
  std::string holed(600 * 1024, '\0');
  const std::string middle = randomBytes(4096, 3);
  holed.replace(300 * 1024, middle.size(), middle);
  const int fd = ::open((dir / "stage" / "holed.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::pwrite(fd, middle.data(), middle.size(), 300 * 1024), ssize_t(middle.size()));
  ASSERT_EQ(::ftruncate(fd, off_t(holed.size())), 0);
  ::close(fd);
  writeFile(dir / "stage" / "holed.txt", "after the hole");
  expectSparse(dir / "stage" / "sparse.bin", "source file", 2 * kMiB);

  for (const std::string fs : {"HFS+", "APFS"}) {
    SCOPED_TRACE(fs);
    const fs::path rw = create(fs, "UDRW", fs + "-rw.dmg");
    expectSparse(rw, fs + " UDRW from the folder", 4 * kMiB);

    // Read/write: the mount folder's file is as sparse as the source.
    Mount m = attach(rw);
    expectSparse(fs::path(m.mountPoint) / "sparse.bin", fs + " attached UDRW, file", 2 * kMiB);
    expectSameSparseFile(fs::path(m.mountPoint) / "sparse.bin");
    EXPECT_TRUE(readFile(fs::path(m.mountPoint) / "holed.bin") == holed);
    EXPECT_EQ(readFile(fs::path(m.mountPoint) / "holed.txt"), "after the hole");
    EXPECT_EQ(readFile(fs::path(m.mountPoint) / "small.txt"), "small");
    writeFile(fs::path(m.mountPoint) / "added.txt", "added");
    Output detached = run(hdiutil() + " detach " + m.device);
    ASSERT_EQ(detached.status, 0) << detached.text;
    expectSparse(rw, fs + " UDRW after detach", 4 * kMiB);

    // UDZO keeps zero chunks; back to UDRW, they are holes again.
    const fs::path udzo = convert(rw, "UDZO", fs + "-zo.dmg");
    EXPECT_LE(fs::file_size(udzo), 2 * kMiB);
    const fs::path back = convert(udzo, "UDRW", fs + "-back.dmg");
    EXPECT_GE(fs::file_size(back), kApparent);
    expectSparse(back, fs + " UDRW converted from UDZO", 4 * kMiB);

    // Expanded from compressed chunks: zero chunks and the zeros beside the middle run stay
    // holes in the mount folder's file.
    m = parseAttach(
        run(hdiutil() + " attach " + quoted(udzo) + " -readonly -noautoopen -nobrowse").text);
    ASSERT_FALSE(m.device.empty());
    expectSparse(fs::path(m.mountPoint) / "sparse.bin", fs + " attached UDZO, file", 2 * kMiB);
    expectSameSparseFile(fs::path(m.mountPoint) / "sparse.bin");
    EXPECT_EQ(readFile(fs::path(m.mountPoint) / "added.txt"), "added");
    detached = run(hdiutil() + " detach " + m.device);
    ASSERT_EQ(detached.status, 0) << detached.text;
    EXPECT_EQ(run("7zz t " + quoted(back)).status, 0);
  }
}
