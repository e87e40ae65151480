#include "diskfixture.h"

#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/base64.h"
#include "diskimage/udif/imagereader.h"
#include "diskimage/udif/imagewriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <zlib.h>

using namespace diskimage;
using namespace diskimage::udif;

namespace {

// A growing in-memory file.
struct VectorSink : ByteSink {
  std::vector<uint8_t> bytes;
  void write(const void *data, size_t length) override {
    const auto *p = static_cast<const uint8_t *>(data);
    bytes.insert(bytes.end(), p, p + length);
  }
  uint64_t position() const override { return bytes.size(); }
};

// 5.5 MiB: random, zeros, text, random, and a final half chunk.
std::vector<uint8_t> sampleVolume() {
  std::string v = diskfixture::randomBytes(kChunkBytes, 1);
  v += std::string(2 * kChunkBytes, '\0');
  for (size_t i = 0; v.size() < 4 * kChunkBytes; ++i)
    v += "line " + std::to_string(i) + " of some compressible text\n";
  v.resize(4 * kChunkBytes);
  v += diskfixture::randomBytes(kChunkBytes + kChunkBytes / 2, 2);
  return {v.begin(), v.end()};
}

std::vector<uint8_t> writeSample(const std::vector<uint8_t> &volume, uint32_t chunkType, bool flat,
                                 unsigned threads) {
  MemoryDevice device(volume);
  VectorSink sink;
  WriteOptions options;
  options.chunkType = chunkType;
  options.flat = flat;
  options.threads = threads;
  options.segmentId = std::array<uint8_t, 16>{1, 2, 3};
  writeImage(device, sink, options);
  return sink.bytes;
}

ImageReader readerOf(std::vector<uint8_t> file) {
  return ImageReader(std::make_unique<MemoryDevice>(std::move(file)));
}

} // namespace

TEST(Udif, EachFormatExpandsToTheSameBytesWithTheExpectedChunkTypes) {
  const std::vector<uint8_t> volume = sampleVolume();
  struct Case {
    uint32_t type;
    bool flat;
    std::set<uint32_t> chunkTypes;
  } cases[] = {{kChunkRaw, true, {kChunkRaw}},
               {kChunkRaw, false, {kChunkRaw, kChunkZero}},
               {kChunkZlib, false, {kChunkRaw, kChunkZero, kChunkZlib}}};
  for (const Case &c : cases) {
    const auto file = writeSample(volume, c.type, c.flat, 0);
    const ImageReader reader = readerOf(file);
    ASSERT_EQ(reader.size(), volume.size());
    std::vector<uint8_t> back(volume.size());
    reader.readAt(0, back.data(), back.size());
    EXPECT_EQ(back, volume);
    EXPECT_NO_THROW(reader.verify());
    EXPECT_EQ(reader.isFlat(), c.flat);
    std::set<uint32_t> types;
    for (const ChunkEntry &chunk : reader.partitions().at(0).chunks) {
      types.insert(chunk.type);
      EXPECT_LE(chunk.sectorCount, kChunkSectors);
    }
    EXPECT_EQ(types, c.chunkTypes);
    // An unaligned read across chunk boundaries.
    uint8_t piece[3000];
    reader.readAt(4 * kChunkBytes - 1000, piece, sizeof piece);
    EXPECT_TRUE(std::equal(piece, piece + sizeof piece, volume.begin() + 4 * kChunkBytes - 1000));
  }
}

// With one thread, each chunk is read into the buffers of the one three before it; here zeros
// follow compressed chunks, so what a buffer held must not reach the next chunk's output.
TEST(Udif, ParallelOutputIsIdenticalToSerialOutputAndExpandsToTheVolume) {
  std::vector<uint8_t> volume = sampleVolume();
  const std::vector<uint8_t> text(volume.begin() + 3 * kChunkBytes,
                                  volume.begin() + 4 * kChunkBytes);
  volume.resize(5 * kChunkBytes); // whole chunks
  for (const bool zeros : {false, true, false, true, true})
    if (zeros)
      volume.resize(volume.size() + kChunkBytes);
    else
      volume.insert(volume.end(), text.begin(), text.end());
  for (const uint32_t type : {kChunkZlib, kChunkLzfse}) {
    const std::vector<uint8_t> serial = writeSample(volume, type, false, 1);
    EXPECT_EQ(serial, writeSample(volume, type, false, 8));
    std::vector<uint8_t> back(volume.size());
    readerOf(serial).readAt(0, back.data(), back.size());
    EXPECT_TRUE(back == volume) << std::hex << type;
  }
}

TEST(Udif, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = writeSample(sampleVolume(), kChunkZlib, false, 0);
  const size_t koly = good.size() - 512;
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
    bool atOpen; // else only when reading/verifying
  } cases[] = {
      {"truncated", [](auto &f) { f.resize(f.size() - 700); }, true},
      {"no trailer", [](auto &f) { f.assign(4096, 0); }, true},
      {"too short", [](auto &f) { f.resize(100); }, true},
      {"data fork past the end", [&](auto &f) { storeBE64(&f[koly + 32], f.size()); }, true},
      {"plist past the end", [&](auto &f) { storeBE64(&f[koly + 224], f.size()); }, true},
      {"bad base64",
       [&](auto &f) {
         const std::string xml(f.begin(), f.end());
         f[xml.find("<data>") + 12] = '!';
       },
       true},
      {"flipped compressed byte", [](auto &f) { f[kChunkBytes + 5000] ^= 0x55; }, false},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> file = good;
    c.damage(file);
    try {
      const ImageReader reader = readerOf(file);
      ASSERT_FALSE(c.atOpen) << c.what << ": opened";
      std::vector<uint8_t> all(reader.size());
      reader.readAt(0, all.data(), all.size());
      reader.verify();
      ADD_FAILURE() << c.what << ": read without error";
    } catch (const Error &error) {
      EXPECT_FALSE(std::string(error.what()).empty());
    }
  }
}

// The flat trailer's checksum skips the file's holes without reading them; it must still be
// zlib's CRC32 of every byte, holes as zeros, across pieces and chunk edges.
TEST(Udif, FlatChecksumOverASparseFileIsTheCrcOfAllItsBytes) {
  const std::filesystem::path dir = diskfixture::scratchDir();
  const uint64_t size = 40u << 20;
  {
    auto file = FileDevice::create((dir / "flat.dmg").string());
    file->resize(size);
    for (const uint64_t at : {uint64_t(0), uint64_t(16u << 20) - 3000, uint64_t(size - 4096)}) {
      const std::string bytes = diskfixture::randomBytes(6000, unsigned(at));
      file->writeAt(at, bytes.data(), std::min<uint64_t>(bytes.size(), size - at));
    }
    appendFlatTrailer(*file, size);
  }
  const std::string all = diskfixture::readFile(dir / "flat.dmg");
  const ImageReader reader(FileDevice::openRead((dir / "flat.dmg").string()));
  EXPECT_TRUE(reader.isFlat());
  EXPECT_EQ(reader.partitions().at(0).storedCrc,
            uint32_t(crc32(0, reinterpret_cast<const Bytef *>(all.data()), uInt(size))));
  EXPECT_NO_THROW(reader.verify());
  std::filesystem::remove_all(dir);
}

// A file's reads counted; its holes are known to be zeros.
struct CountingFile : BlockDevice {
  std::unique_ptr<FileDevice> file;
  mutable uint64_t read = 0;
  explicit CountingFile(const std::string &path) : file(FileDevice::openRead(path)) {}
  uint64_t size() const override { return file->size(); }
  void readAt(uint64_t offset, void *data, size_t length) const override {
    read += length;
    file->readAt(offset, data, length);
  }
  void writeAt(uint64_t, const void *, size_t) override { ADD_FAILURE(); }
  bool knownZero(uint64_t offset, uint64_t length) const override {
    return file->knownZero(offset, length);
  }
};

// A read/write image copied to a read-only one: the chunks in its holes become zero chunks
// without being read, and the checksum of the bytes copied stands in for a pass over its data
// fork.
TEST(Udif, CopyOfAFlatImageSkipsItsHolesAndChecksItsDataForkOnTheWay) {
  const std::filesystem::path dir = diskfixture::scratchDir();
  const std::string path = (dir / "flat.dmg").string();
  const uint64_t size = 12u << 20;
  {
    auto file = FileDevice::create(path);
    file->resize(size);
    const std::string bytes = diskfixture::randomBytes(6000, 9);
    file->writeAt((4u << 20) - 3000, bytes.data(), bytes.size()); // across chunks 3 and 4
    file->writeAt(size - 100, bytes.data(), 100);
    appendFlatTrailer(*file, size);
  }
  auto container = std::make_unique<CountingFile>(path);
  const CountingFile &counted = *container;
  const ImageReader reader(std::move(container));
  ASSERT_TRUE(reader.dataForkIsVolume());
  EXPECT_FALSE(reader.knownZero((4u << 20) - 4096, 4096));
  EXPECT_TRUE(reader.knownZero(0, 3u << 20));
  counted.read = 0;
  VectorSink sink;
  const uint32_t crc = writeImage(reader, sink, WriteOptions{});
  EXPECT_LE(counted.read, 3 * uint64_t(kChunkBytes) + 4096); // chunks 3, 4 and 11
  const ImageReader copy = readerOf(sink.bytes);
  std::vector<uint32_t> types;
  for (const ChunkEntry &chunk : copy.partitions().at(0).chunks)
    types.push_back(chunk.type);
  std::vector<uint32_t> expected(12, kChunkZero);
  expected[3] = expected[4] = expected[11] = kChunkRaw;
  EXPECT_EQ(types, expected);
  EXPECT_EQ(crc, reader.partitions().at(0).storedCrc);
  EXPECT_NO_THROW(reader.verifyDataFork(crc));
  EXPECT_THROW(reader.verifyDataFork(crc ^ 1), Error);
  // A compressed image's data fork is no volume: its own bytes must be read.
  EXPECT_FALSE(copy.dataForkIsVolume());
  std::filesystem::remove_all(dir);
}

TEST(Udif, AChangedByteAnywhereInAnImageFilesDataForkFailsItsChecksum) {
  // 40 MiB of stored bytes: the file's data fork is read in several pieces at once.
  const std::string bytes = diskfixture::randomBytes(40u << 20, 7);
  const std::vector<uint8_t> image = writeSample({bytes.begin(), bytes.end()}, kChunkRaw, false, 0);
  const std::filesystem::path dir = diskfixture::scratchDir();
  const std::string path = (dir / "raw.dmg").string();
  for (const uint64_t at : {uint64_t(0), uint64_t(17u << 20) + 5, uint64_t((40u << 20) - 1)}) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> file = image;
    {
      auto device = FileDevice::create(path);
      device->writeAt(0, file.data(), file.size());
    }
    EXPECT_NO_THROW(ImageReader(FileDevice::openRead(path)).verify());
    file[at] ^= 0x40;
    {
      auto device = FileDevice::create(path);
      device->writeAt(0, file.data(), file.size());
    }
    try {
      ImageReader(FileDevice::openRead(path)).verify();
      ADD_FAILURE() << "verified";
    } catch (const Error &error) {
      EXPECT_NE(std::string(error.what()).find("checksum mismatch in its data"), std::string::npos)
          << error.what();
    }
  }
  std::filesystem::remove_all(dir);
}

namespace {

// Where the block table of the one partition lies in the property list.
std::pair<size_t, size_t> tableSpan(const std::string &xml) {
  const size_t start = xml.find("<data>", xml.find("<key>blkx</key>")) + 6;
  return {start, xml.find("</data>", start)};
}

std::vector<uint8_t> tableOf(const std::vector<uint8_t> &file) {
  const std::string xml(file.begin(), file.end());
  const auto [start, end] = tableSpan(xml);
  return base64Decode(xml.substr(start, end - start));
}

// Rewrites the block table of the one partition (and the trailer's pointers to the property
// list), as a hostile or broken writer might.
std::vector<uint8_t> withTable(const std::vector<uint8_t> &file,
                               const std::function<void(std::vector<uint8_t> &)> &change) {
  const size_t koly = file.size() - 512;
  const uint64_t xmlOffset = loadBE64(&file[koly + 216]);
  std::string xml(file.begin() + ptrdiff_t(xmlOffset), file.begin() + ptrdiff_t(koly));
  const auto [start, end] = tableSpan(xml);
  std::vector<uint8_t> table = tableOf(file);
  change(table);
  xml.replace(start, end - start, base64Encode(table));
  std::vector<uint8_t> out(file.begin(), file.begin() + ptrdiff_t(xmlOffset));
  out.insert(out.end(), xml.begin(), xml.end());
  out.insert(out.end(), file.begin() + ptrdiff_t(koly), file.end());
  storeBE64(&out[out.size() - 512 + 224], xml.size());
  return out;
}

uint8_t *entry(std::vector<uint8_t> &table, size_t n) {
  return &table[204 + 40 * n];
}

// A container that counts the bytes read from it.
struct CountingDevice : MemoryDevice {
  using MemoryDevice::MemoryDevice;
  mutable uint64_t read = 0;
  void readAt(uint64_t offset, void *data, size_t length) const override {
    read += length;
    MemoryDevice::readAt(offset, data, length);
  }
};

} // namespace

TEST(Udif, StrictChecksRefuseWhatAStrictReaderRefuses) {
  // UDRO: random chunks stay raw (chunk 0 is random), zeros become zero chunks.
  const std::vector<uint8_t> good = writeSample(sampleVolume(), kChunkZlib, false, 0);
  const std::vector<uint8_t> raw = writeSample(sampleVolume(), kChunkRaw, false, 0);
  std::vector<uint8_t> rawTable = tableOf(raw);
  ASSERT_EQ(loadBE32(entry(rawTable, 0)), kChunkRaw);
  const size_t koly = good.size() - 512;
  auto rawLength = [&](uint64_t length) {
    return withTable(raw, [&](auto &t) { storeBE64(entry(t, 0) + 32, length); });
  };
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    const char *message;
    bool atOpen; // else only when verifying
  } cases[] = {
      {"raw chunk of length 0", rawLength(0), "raw chunk's length", true},
      {"raw chunk of length 1", rawLength(1), "raw chunk's length", true},
      {"short raw chunk", rawLength(kChunkBytes - 512), "raw chunk's length", true},
      {"raw chunk of double length", rawLength(2 * kChunkBytes), "raw chunk's length", true},
      {"unknown data checksum type",
       [&] {
         auto f = good;
         storeBE32(&f[koly + 80], 5);
         return f;
       }(),
       "data checksum of type 5", true},
      {"unknown partition checksum type", withTable(good, [](auto &t) { storeBE32(&t[64], 3); }),
       "partition checksum of type 3", true},
      {"CRC32 of 16 bits",
       [&] {
         auto f = good;
         storeBE32(&f[koly + 352 + 4], 16);
         return f;
       }(),
       "16 bits", true},
      {"sector count",
       [&] {
         auto f = good;
         storeBE64(&f[koly + 492], loadBE64(&f[koly + 492]) + 1);
         return f;
       }(),
       "sector count", true},
      {"segment 2 of 2",
       [&] {
         auto f = good;
         storeBE32(&f[koly + 56], 2);
         storeBE32(&f[koly + 60], 2);
         return f;
       }(),
       "segment 2 of 2", true},
      {"segment 1 of 0",
       [&] {
         auto f = good;
         storeBE32(&f[koly + 60], 0);
         return f;
       }(),
       "segment 1 of 0", true},
      {"two chunks of one data",
       withTable(good, [](auto &t) { storeBE64(entry(t, 3) + 24, loadBE64(entry(t, 0) + 24)); }),
       "two chunks share their data", true},
      {"data fork checksum",
       [&] {
         auto f = good;
         f[koly + 88] ^= 1;
         return f;
       }(),
       "checksum mismatch in its data", false},
      {"master checksum",
       [&] {
         auto f = good;
         f[koly + 360] ^= 1;
         return f;
       }(),
       "master checksum", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const ImageReader reader = readerOf(c.file);
      ASSERT_FALSE(c.atOpen) << "opened";
      // Without the data checks (-noverify) the image reads as it is.
      std::vector<uint8_t> all(reader.size());
      reader.readAt(0, all.data(), all.size());
      EXPECT_EQ(all, sampleVolume());
      reader.verify();
      ADD_FAILURE() << "verified";
    } catch (const Error &error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  EXPECT_NO_THROW(readerOf(good).verify());
  EXPECT_NO_THROW(readerOf(raw).verify());
}

TEST(Udif, ClaimedZerosCostNoReadingToVerifyOrConvert) {
  // A small image whose table goes on with 125 GiB of zero chunks, checksums made to fit.
  const std::vector<uint8_t> small = writeSample(sampleVolume(), kChunkZlib, false, 0);
  constexpr uint64_t kRunSectors = 1u << 17; // 64 MiB, the most one chunk may hold
  constexpr uint64_t kRuns = 2000;
  const std::vector<uint8_t> zeros(kRunSectors * 512, 0);
  const uint32_t runCrc = uint32_t(crc32(0, zeros.data(), uInt(zeros.size())));
  const std::vector<uint8_t> file = withTable(small, [&](std::vector<uint8_t> &t) {
    const uint32_t count = loadBE32(&t[200]);
    const uint64_t sectors = loadBE64(&t[16]);
    std::vector<uint8_t> end(entry(t, count - 1), entry(t, count - 1) + 40);
    t.resize(204 + 40 * (count - 1));
    uint32_t crc = loadBE32(&t[72]);
    for (uint64_t n = 0; n < kRuns; ++n) {
      std::vector<uint8_t> e(40, 0);
      storeBE64(&e[8], sectors + n * kRunSectors);
      storeBE64(&e[16], kRunSectors);
      t.insert(t.end(), e.begin(), e.end());
      crc = uint32_t(crc32_combine(crc, runCrc, z_off_t(zeros.size())));
    }
    storeBE64(&end[8], sectors + kRuns * kRunSectors);
    t.insert(t.end(), end.begin(), end.end());
    storeBE64(&t[16], sectors + kRuns * kRunSectors);
    storeBE32(&t[72], crc);
    storeBE32(&t[200], uint32_t(count + kRuns));
  });
  std::vector<uint8_t> patched = file;
  const size_t koly = patched.size() - 512;
  storeBE64(&patched[koly + 492], loadBE64(&patched[koly + 492]) + kRuns * kRunSectors);
  storeBE32(&patched[koly + 352], 0); // no master checksum to refit

  auto container = std::make_unique<CountingDevice>(patched);
  const CountingDevice &counted = *container;
  const ImageReader reader(std::move(container));
  EXPECT_EQ(reader.size(), sampleVolume().size() + kRuns * kRunSectors * 512);
  reader.verify();
  EXPECT_LT(counted.read, 4 * patched.size());

  counted.read = 0;
  VectorSink sink;
  WriteOptions options;
  options.chunkType = kChunkZlib;
  const uint32_t crc = writeImage(reader, sink, options);
  EXPECT_LT(counted.read, 4 * patched.size());
  EXPECT_EQ(crc, loadBE32(&tableOf(file)[72]));
  // The copy reads back with the same size and checksum.
  const ImageReader copy = readerOf(sink.bytes);
  EXPECT_EQ(copy.size(), reader.size());
  EXPECT_NO_THROW(copy.verify());
}
