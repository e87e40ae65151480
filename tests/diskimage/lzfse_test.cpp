#include "diskimage/io/bytesink.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/chunks/lzfse.h"
#include "diskimage/udif/imagereader.h"
#include "diskimage/udif/imagewriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using diskimage::Error;
namespace lzfse = diskimage::lzfse;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto &b : out)
    b = uint8_t(rng());
  return out;
}

// Text-like data: words from a small vocabulary, so matches of every length and distance.
Bytes wordSoup(size_t n, uint32_t seed) {
  static const char *words[] = {"disk ", "image ",      "volume ", "Finder ",       "window ",
                                "icon ", "background ", "\n",      "Applications ", "0123456789 "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const char *w = words[rng() % 10];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

// Repeats of a random block `period` bytes long, with a few changed bytes per repeat: the
// matches sit at that distance (small, medium and large opcode forms).
Bytes repeats(size_t n, size_t period, uint32_t seed) {
  Bytes block = randomBytes(period, seed);
  Bytes out;
  std::mt19937 rng(seed + 1);
  while (out.size() < n) {
    block[rng() % period] ^= 0x5A;
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(n);
  return out;
}

Bytes roundTrip(const Bytes &input) {
  const Bytes packed = lzfse::compress(input);
  Bytes output(input.size(), 0xEE);
  lzfse::decompress(packed, output);
  return output;
}

void expectCorrupt(const Bytes &stream, size_t outputSize, const std::string &fragment) {
  Bytes output(outputSize);
  try {
    lzfse::decompress(stream, output);
    ADD_FAILURE() << "no error, expected \"" << fragment << "\"";
  } catch (const Error &e) {
    EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos)
        << e.what() << " / " << fragment;
  }
}

void put32(Bytes &out, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    out.push_back(uint8_t(v >> (8 * k)));
}

// One 'bvxn' block around a hand-written LZVN payload, then 'bvx$'.
Bytes lzvnBlock(size_t rawSize, const Bytes &payload) {
  Bytes out;
  out.insert(out.end(), {'b', 'v', 'x', 'n'});
  put32(out, uint32_t(rawSize));
  put32(out, uint32_t(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), {'b', 'v', 'x', '$'});
  return out;
}

const Bytes kEos = {0x06, 0, 0, 0, 0, 0, 0, 0};

Bytes withEos(Bytes ops) {
  ops.insert(ops.end(), kEos.begin(), kEos.end());
  return ops;
}

} // namespace

TEST(Lzfse, RoundTripsEveryKindOfInput) {
  struct Case {
    const char *name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"three bytes", {1, 2, 3}},
      {"run of one byte", Bytes(300000, 0xAB)},
      {"zeros, one chunk", Bytes(1 << 20, 0)},
      {"period 2", repeats(70000, 2, 1)},
      {"period 7", repeats(70000, 7, 2)},
      {"random", randomBytes(1 << 20, 3)},
      {"words", wordSoup(1 << 20, 4)},
      {"small distances", repeats(200000, 1000, 5)},
      {"medium distances", repeats(300000, 9000, 6)},
      {"large distances", repeats(600000, 40000, 7)},
      {"beyond the window", repeats(600000, 70000, 8)},
      {"several blocks", wordSoup(lzfse::kMaxBlockSize * 2 + 12345, 9)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(roundTrip(c.data), c.data) << c.name;
}

TEST(Lzfse, WritesOnlyLzvnBlocksAndIsDeterministic) {
  const Bytes input = wordSoup(lzfse::kMaxBlockSize + 5000, 11);
  const Bytes packed = lzfse::compress(input);
  EXPECT_EQ(packed, lzfse::compress(input));
  EXPECT_LT(packed.size(), input.size() / 3);

  size_t at = 0, blocks = 0, raw = 0;
  while (std::memcmp(packed.data() + at, "bvxn", 4) == 0) {
    uint32_t n, payload;
    std::memcpy(&n, packed.data() + at + 4, 4);
    std::memcpy(&payload, packed.data() + at + 8, 4);
    raw += n;
    at += 12 + payload;
    ++blocks;
  }
  EXPECT_EQ(blocks, 2u);
  EXPECT_EQ(raw, input.size());
  ASSERT_EQ(at + 4, packed.size());
  EXPECT_EQ(std::memcmp(packed.data() + at, "bvx$", 4), 0);
}

TEST(Lzfse, IncompressibleDataGrowsOnlySlightly) {
  const Bytes input = randomBytes(1 << 20, 12);
  EXPECT_LT(lzfse::compress(input).size(), input.size() + input.size() / 100);
}

// Hand-written streams: each opcode form decodes as the format defines it.
TEST(Lzfse, DecodesEveryOpcodeForm) {
  const Bytes payload = withEos({
      0xE3, 'a',  'b',  'c', // 3 literals
      0x0E,                  // nop
      0x48, 0x03, 'd',       // small distance: L1 M4 D3
      0xF2,                  // previous distance, M2
      0xA0, 0x0D, 0x00,      // medium distance: L0 M4 D3
      0x47, 0x02, 0x00, 'e', // large distance: L1 M3 D2
      0x46, 'f',             // previous distance: L1 M3 (D2)
      0xE0, 0x00,            // 16 literals
      'g',  'h',  'i',  'j', 'k', 'l', 'm', 'n',  'o',
      'p',  'q',  'r',  's', 't', 'u', 'v', 0xF0, 0x01, // previous distance, M17
  });
  // Build the expected output by applying the same steps by hand.
  std::string want = "abc";
  auto copy = [&](size_t d, size_t m) {
    for (size_t k = 0; k < m; ++k)
      want += want[want.size() - d];
  };
  want += "d";
  copy(3, 4);
  copy(3, 2);
  copy(3, 4);
  want += "e";
  copy(2, 3);
  want += "f";
  copy(2, 3);
  want += "ghijklmnopqrstuv";
  copy(2, 17);
  Bytes output(want.size());
  lzfse::decompress(lzvnBlock(want.size(), payload), output);
  EXPECT_EQ(std::string(output.begin(), output.end()), want);
}

TEST(Lzfse, DecodesStoredBlocksMixedWithLzvn) {
  Bytes stream = {'b', 'v', 'x', '-'};
  put32(stream, 3);
  stream.insert(stream.end(), {'x', 'y', 'z'});
  // Matches may reach into earlier blocks: L0 M4 D3, then M1 at the same distance.
  const Bytes second = lzvnBlock(5, withEos({0x08, 0x03, 0xF1}));
  stream.insert(stream.end(), second.begin(), second.end());
  Bytes output(8);
  lzfse::decompress(stream, output);
  EXPECT_EQ(std::string(output.begin(), output.end()), "xyzxyzxy");
}

TEST(Lzfse, RejectsBrokenStreams) {
  const Bytes good = lzfse::compress(wordSoup(5000, 13));
  Bytes truncated(good.begin(), good.end() - 5);
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes entropy = {'b', 'v', 'x', '2'};
  put32(entropy, 100);

  expectCorrupt(truncated, 5000, "ends early");
  expectCorrupt(trailing, 5000, "after the end");
  expectCorrupt(good, 4999, "more data than expected");
  expectCorrupt(good, 5001, "less data than expected");
  expectCorrupt(entropy, 100, "entropy-coded blocks are not supported");
  expectCorrupt({'x', 'v', 'x', 'n'}, 0, "unknown block");
  expectCorrupt(lzvnBlock(4, withEos({0x70, 'a'})), 4, "undefined opcode");
  expectCorrupt(lzvnBlock(4, withEos({0x1E})), 4, "undefined opcode");
  expectCorrupt(lzvnBlock(4, withEos({0x08, 0x01})), 4, "before the start");
  expectCorrupt(lzvnBlock(2, withEos({0xF2})), 2, "before the start");
  expectCorrupt(lzvnBlock(1, {0xE1, 'a', 0x06, 0, 0, 1, 0, 0, 0, 0}), 1, "bad end of stream");
  expectCorrupt(lzvnBlock(1, {0xE1, 'a', 0x06, 0, 0}), 1, "ends early");
}

// LZFSE chunks in a UDIF image: compressed on many threads, the image equals a one-thread
// run byte for byte, and reads back as the volume.
TEST(Lzfse, ParallelImageEqualsSerialAndReadsBack) {
  Bytes volume = wordSoup(5 << 20, 14);
  const Bytes noise = randomBytes(1 << 20, 15);
  std::copy(noise.begin(), noise.end(), volume.begin() + (2 << 20)); // a chunk kept raw
  std::fill(volume.begin() + (4 << 20), volume.end(), 0);            // a zero chunk
  const diskimage::MemoryDevice source(volume);
  QTemporaryDir dir;
  auto write = [&](unsigned threads) {
    const std::string path = (dir.path() + "/image.dmg").toStdString();
    const auto out = diskimage::FileDevice::create(path);
    diskimage::DeviceSink sink(*out);
    diskimage::udif::WriteOptions options;
    options.chunkType = diskimage::udif::kChunkLzfse;
    options.threads = threads;
    options.segmentId = std::array<uint8_t, 16>{1, 2, 3};
    diskimage::udif::writeImage(source, sink, options);
    Bytes bytes(out->size());
    out->readAt(0, bytes.data(), bytes.size());
    return bytes;
  };
  const Bytes serial = write(1);
  EXPECT_EQ(write(8), serial);
  EXPECT_LT(serial.size(), volume.size() / 2);

  const diskimage::udif::ImageReader reader(std::make_unique<diskimage::MemoryDevice>(serial));
  reader.verify();
  Bytes back(volume.size());
  reader.readAt(0, back.data(), back.size());
  EXPECT_EQ(back, volume);
  size_t lzfseChunks = 0;
  for (const auto &chunk : reader.partitions().at(0).chunks)
    lzfseChunks += chunk.type == diskimage::udif::kChunkLzfse;
  EXPECT_EQ(lzfseChunks, 3u);
}
