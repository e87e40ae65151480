#include "diskfixture.h"

#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/imagereader.h"
#include "diskimage/udif/imagewriter.h"

#include <gtest/gtest.h>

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

TEST(Udif, ParallelOutputIsIdenticalToSerialOutput) {
  const std::vector<uint8_t> volume = sampleVolume();
  EXPECT_EQ(writeSample(volume, kChunkZlib, false, 1), writeSample(volume, kChunkZlib, false, 8));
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
