#include "diskfixture.h"
#include "diskimage/io/bytesink.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/chunks/lzfse.h"
#include "diskimage/udif/chunks/lzvn.h"
#include "diskimage/udif/chunks/matchfinder.h"
#include "diskimage/udif/imagereader.h"
#include "diskimage/udif/imagewriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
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

// A listing of numbers, one a line, from `first` on (as `seq` prints it): every line repeats
// the one before but for its last digits.
Bytes numberListing(size_t n, uint64_t first) {
  Bytes out;
  for (uint64_t v = first; out.size() < n; ++v) {
    const std::string line = std::to_string(v) + "\n";
    out.insert(out.end(), line.begin(), line.end());
  }
  out.resize(n);
  return out;
}

// Machine code: the start of this test program.
Bytes machineCode(size_t n) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  Bytes out((std::istreambuf_iterator<char>(in)), {});
  out.resize(std::min(out.size(), n));
  return out;
}

uint32_t get32(const Bytes &b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

uint64_t get64(const Bytes &b, size_t at) {
  uint64_t v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

// The block magics of a stream, read from the block headers alone; the raw sizes they
// announce add up to `raw`.
std::string blockKinds(const Bytes &stream, size_t &raw) {
  std::string kinds;
  raw = 0;
  size_t at = 0;
  for (;;) {
    const std::string magic(stream.begin() + at, stream.begin() + at + 4);
    kinds += magic[3];
    if (magic == "bvx$")
      break;
    raw += get32(stream, at + 4);
    if (magic == "bvxn") {
      at += 12 + get32(stream, at + 8);
    } else if (magic == "bvx2") {
      const uint64_t w0 = get64(stream, at + 8), w1 = get64(stream, at + 16);
      at += uint32_t(get64(stream, at + 24)) + (w0 >> 20 & 0xFFFFF) + (w1 >> 40 & 0xFFFFF);
    } else {
      ADD_FAILURE() << "unexpected block " << magic;
      return kinds;
    }
  }
  EXPECT_EQ(at + 4, stream.size());
  return kinds;
}

// A 'bvx1' block written by hand, then 'bvx$': the literals "abcd" (each table holds one
// symbol, but for the four literals: 2 bits each), then L = 4, M = 16 + `extra` (3 extra
// bits), D = 1. It expands to "abcd" and 16 + extra more "d"s. `patch` may damage the header.
Bytes handMadeV1(uint32_t extra, const std::function<void(Bytes &)> &patch = {}) {
  Bytes b(772, 0);
  auto set32 = [&](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  auto set16 = [&](size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
  std::memcpy(b.data(), "bvx1", 4);
  set32(4, 4 + 16 + extra);      // raw bytes
  set32(8, 10);                  // payload: literals, then L, M, D
  set32(12, 4);                  // literals
  set32(16, 1);                  // matches
  set32(20, 1);                  // literal payload
  set32(24, 9);                  // L, M, D payload: 8 zero bytes, then 3 bits
  set32(28, 0);                  // literal stream: no unused bits
  set32(40, uint32_t(-5));       // L, M, D stream: 5 unused bits in its last byte
  set16(50 + 2 * 4, 64);         // L symbol 4
  set16(50 + 2 * (20 + 16), 64); // M symbol 16
  set16(50 + 2 * (40 + 1), 256); // D symbol 1
  for (int k = 0; k < 4; ++k) {
    set16(50 + 2 * (104 + 'a' + k), 256);
    set16(32 + 2 * k, uint16_t(256 * k)); // literal stream k starts on its letter
  }
  if (patch)
    patch(b);
  b.push_back(0);
  b.insert(b.end(), 8, 0);
  b.push_back(uint8_t(extra));
  b.insert(b.end(), {'b', 'v', 'x', '$'});
  return b;
}

Bytes compressed(const Bytes &input) {
  Bytes out;
  lzfse::compress(input, out);
  return out;
}

Bytes roundTrip(const Bytes &input) {
  const Bytes packed = compressed(input);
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

// Bytes drawn evenly from 64 values: few matches, but literals worth entropy coding.
Bytes sixBitBytes(size_t n, uint32_t seed) {
  Bytes out = randomBytes(n, seed);
  for (auto &b : out)
    b = uint8_t('0' + b % 64);
  return out;
}

TEST(Lzfse, RoundTripsEveryKindOfInput) {
  struct Case {
    std::string name;
    Bytes data;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"run of one byte", Bytes(300000, 0xAB)},
      {"zeros, one chunk", Bytes(1 << 20, 0)},
      {"period 2", repeats(70000, 2, 1)},
      {"period 7", repeats(70000, 7, 2)},
      {"random", randomBytes(1 << 20, 3)},
      {"words", wordSoup(1 << 20, 4)},
      {"machine code", machineCode(3 << 19)},
      {"six-bit bytes", sixBitBytes(1 << 20, 10)},
      {"small distances", repeats(200000, 1000, 5)},
      {"medium distances", repeats(300000, 9000, 6)},
      {"large distances", repeats(600000, 40000, 7)},
      {"beyond the LZVN window", repeats(600000, 70000, 8)},
      {"beyond every window", repeats(1 << 20, 300000, 16)},
      {"number listing", numberListing(1 << 20, 700000)},
      {"several pieces", wordSoup(lzfse::kMaxBlockSize * 2 + 12345, 9)},
  };
  for (size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 100, 4095})
    cases.push_back({"tiny, " + std::to_string(n) + " bytes", wordSoup(n, uint32_t(n))});
  for (const auto &c : cases)
    EXPECT_EQ(roundTrip(c.data), c.data) << c.name;
}

TEST(Lzfse, PicksTheBlockKindAndIsDeterministic) {
  struct Case {
    const char *name;
    Bytes data;
    const char *kinds; // block magics' last letters; '2'... stands for one or more 'bvx2'
  } cases[] = {
      {"empty", {}, "$"},
      {"tiny", wordSoup(100, 20), "n$"},
      {"random", randomBytes(1 << 20, 21), "n$"},
      {"words, one piece", wordSoup(lzfse::kMaxBlockSize, 22), "2...$"},
      {"six-bit bytes", sixBitBytes(100000, 23), "2...$"},
      {"machine code", machineCode(1 << 20), "2...$"},
  };
  // Each case is also compressed into the buffer of the one before: what it held is replaced.
  Bytes reused = {1, 2, 3};
  for (const auto &c : cases) {
    const Bytes packed = compressed(c.data);
    lzfse::compress(c.data, reused);
    EXPECT_EQ(packed, reused) << c.name;
    size_t raw = 0;
    const std::string kinds = blockKinds(packed, raw);
    EXPECT_EQ(raw, c.data.size()) << c.name;
    if (std::string(c.kinds) == "2...$")
      EXPECT_EQ(kinds, std::string(kinds.size() - 1, '2') + "$") << c.name;
    else
      EXPECT_EQ(kinds, c.kinds) << c.name;
  }
  // Entropy coding pays where LZVN's byte-aligned opcodes cannot.
  const Bytes words = wordSoup(lzfse::kMaxBlockSize, 22);
  EXPECT_LT(compressed(words).size(), words.size() / 4);
  const Bytes sixBits = sixBitBytes(100000, 23);
  EXPECT_LT(compressed(sixBits).size(), sixBits.size() * 8 / 10);
}

// Matches the format can hold are found: regular text keeps its regular parse (the previous
// distance again and again), and repeats reach as far back as a distance can.
TEST(Lzfse, FindsTheRepeatsTheFormatHolds) {
  struct Case {
    const char *name;
    Bytes data;
    size_t atMost; // compressed bytes
  } cases[] = {
      {"number listing", numberListing(1 << 20, 1000000), (1 << 20) / 20},
      {"repeats 200000 bytes apart", repeats(1 << 20, 200000, 27), (1 << 20) * 21 / 100},
      {"repeats 262000 bytes apart", repeats(1 << 20, 262000, 28), (1 << 20) * 26 / 100},
  };
  for (const Case &c : cases) {
    const Bytes packed = compressed(c.data);
    EXPECT_LE(packed.size(), c.atMost) << c.name;
    EXPECT_EQ(roundTrip(c.data), c.data) << c.name;
  }
}

TEST(Lzfse, IncompressibleDataGrowsOnlySlightly) {
  const Bytes input = randomBytes(1 << 20, 12);
  EXPECT_LT(compressed(input).size(), input.size() + input.size() / 100);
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

TEST(Lzfse, DecodesEntropyBlocksWrittenByHand) {
  for (uint32_t extra : {0u, 5u, 7u}) {
    Bytes output(4 + 16 + extra);
    lzfse::decompress(handMadeV1(extra), output);
    EXPECT_EQ(std::string(output.begin(), output.end()), "abcd" + std::string(16 + extra, 'd'));
  }
}

// A 'bvx2' stream of our encoder with one of its header words changed.
Bytes patchedV2(const Bytes &good, size_t word, const std::function<uint64_t(uint64_t)> &change) {
  Bytes out = good;
  const uint64_t v = change(get64(good, 8 + 8 * word));
  std::memcpy(out.data() + 8 + 8 * word, &v, 8);
  return out;
}

TEST(Lzfse, RejectsBrokenStreams) {
  const Bytes good = compressed(wordSoup(5000, 13));
  const Bytes goodV2 = compressed(wordSoup(200000, 14));
  ASSERT_EQ(std::string(goodV2.begin(), goodV2.begin() + 4), "bvx2");
  Bytes truncated(good.begin(), good.end() - 5);
  Bytes trailing = good;
  trailing.push_back(0);
  auto field = [](int at, int bits, uint64_t value) {
    return [=](uint64_t w) {
      const uint64_t mask = ((uint64_t(1) << bits) - 1) << at;
      return (w & ~mask) | value << at;
    };
  };
  const uint64_t headerSize = uint32_t(get64(goodV2, 24));
  Bytes v1Padding = handMadeV1(5);
  v1Padding[772 + 1 + 3] = 1;

  struct Case {
    const char *name;
    Bytes stream;
    size_t outputSize;
    const char *message;
  };
  const Case cases[] = {
      {"cut short", truncated, 5000, "ends early"},
      {"bytes after the end", trailing, 5000, "after the end"},
      {"output too small", good, 4999, "more data than expected"},
      {"output too large", good, 5001, "less data than expected"},
      {"unknown magic", {'x', 'v', 'x', 'n'}, 0, "unknown block"},
      {"LZVN undefined opcode", lzvnBlock(4, withEos({0x70, 'a'})), 4, "undefined opcode"},
      {"LZVN undefined nop", lzvnBlock(4, withEos({0x1E})), 4, "undefined opcode"},
      {"LZVN match before the start", lzvnBlock(4, withEos({0x08, 0x01})), 4, "before the start"},
      {"LZVN repeat before any match", lzvnBlock(2, withEos({0xF2})), 2, "before the start"},
      {"LZVN bad end", lzvnBlock(1, {0xE1, 'a', 0x06, 0, 0, 1, 0, 0, 0, 0}), 1,
       "bad end of stream"},
      {"LZVN end cut short", lzvnBlock(1, {0xE1, 'a', 0x06, 0, 0}), 1, "ends early"},
      {"bvx2 header cut short", Bytes(goodV2.begin(), goodV2.begin() + 20), 200000,
       "block ends early"},
      {"bvx2 payload cut short", Bytes(goodV2.begin(), goodV2.begin() + 2000), 200000,
       "block ends early"},
      {"bvx2 header size past the block", patchedV2(goodV2, 2, field(0, 32, 0xFFFFFF)), 200000,
       "bad header size"},
      {"bvx2 header size inside the fixed part", patchedV2(goodV2, 2, field(0, 32, 20)), 200000,
       "bad header size"},
      {"bvx2 frequency table cut", patchedV2(goodV2, 2, field(0, 32, 34)), 200000,
       "frequency table ends early"},
      {"bvx2 frequency table too long", patchedV2(goodV2, 2, field(0, 32, headerSize + 8)), 200000,
       "bytes after the frequency table"},
      {"literal count not a multiple of 4", patchedV2(goodV2, 0, [](uint64_t w) { return w + 1; }),
       200000, "bad literal or match count"},
      {"too many matches", patchedV2(goodV2, 0, field(40, 20, 10001)), 200000,
       "bad literal or match count"},
      {"bit count out of range", patchedV2(goodV2, 0, field(60, 4, 15)), 200000,
       "bad stream bit count"},
      {"L state out of range", patchedV2(goodV2, 2, field(32, 10, 64)), 200000, "bad state"},
      {"D state out of range", patchedV2(goodV2, 2, field(52, 10, 256)), 200000, "bad state"},
      {"literal stream size off", patchedV2(goodV2, 0, [](uint64_t w) { return w - (1 << 20); }),
       200000, "bad literal stream"},
      {"bvx1 sizes disagree", handMadeV1(5, [](Bytes &b) { b[8] = 11; }), 25,
       "inconsistent block sizes"},
      {"bvx1 table not full", handMadeV1(5, [](Bytes &b) { b[50 + 2 * (104 + 'a') + 1] = 0; }), 25,
       "bad frequency table"},
      {"bvx1 table overfull", handMadeV1(5, [](Bytes &b) { b[50 + 2 * 5] = 1; }), 25,
       "bad frequency table"},
      {"bvx1 literal bits missing",
       handMadeV1(5, [](Bytes &b) { std::memset(b.data() + 28, 0xFF, 4); }), 25,
       "bad literal stream"},
      {"bvx1 unused bits not zero", handMadeV1(8), 28, "bad match stream"},
      {"bvx1 padding not zero", v1Padding, 25, "bad match stream"},
      {"bvx1 match before the start",
       handMadeV1(5,
                  [](Bytes &b) {
                    b[50 + 2 * 4] = 0; // L symbol 4 gives its states to L = 0
                    b[50 + 2 * 0] = 64;
                    b[4] = 21;
                  }),
       21, "match before the start"},
      {"bvx1 more than the output", handMadeV1(5), 24, "more data than expected"},
      {"bvx1 less than announced", handMadeV1(5, [](Bytes &b) { b[4] = 30; }), 30,
       "less data than expected"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    expectCorrupt(c.stream, c.outputSize, c.message);
  }
}

// Damaged streams of every block kind end in diskimage::Error or in some output, never in
// a crash or another exception.
TEST(Lzfse, SurvivesRandomDamage) {
  std::mt19937 rng(17);
  for (const Bytes &input : {wordSoup(200000, 18), machineCode(100000), wordSoup(300, 19)}) {
    const Bytes good = compressed(input);
    for (int round = 0; round < 2000; ++round) {
      Bytes bad = good;
      for (int k = 0; k < 1 + round % 3; ++k)
        bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
      Bytes output(input.size());
      try {
        lzfse::decompress(bad, output);
      } catch (const Error &) {
      }
    }
  }
}

// LZFSE chunks in a UDIF image (text, machine code, a listing, far repeats): compressed on many
// threads, the image equals a one-thread run byte for byte, reads back as the volume in our
// reader, and in 7-Zip, which decodes LZFSE with code of its own.
TEST(Lzfse, ParallelImageEqualsSerialAndReadsBack) {
  Bytes volume = wordSoup((8 << 20) + 4096, 14); // the last chunk is a small one
  const auto put = [&](const Bytes &chunk, int at) {
    std::copy(chunk.begin(), chunk.end(), volume.begin() + (at << 20));
  };
  put(machineCode(1 << 20), 1);
  put(randomBytes(1 << 20, 15), 2); // a chunk kept raw
  put(sixBitBytes(1 << 20, 16), 3);
  put(Bytes(1 << 20, 0), 5); // a zero chunk
  put(numberListing(1 << 20, 1), 6);
  put(repeats(1 << 20, 250000, 17), 7);
  const diskimage::MemoryDevice source(volume);
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/image.dmg").toStdString();
  auto write = [&](unsigned threads) {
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
  const Bytes parallel = write(8);
  const Bytes serial = write(1);
  EXPECT_EQ(parallel, serial);
  EXPECT_LT(serial.size(), volume.size() / 2);

  const diskimage::udif::ImageReader reader(std::make_unique<diskimage::MemoryDevice>(serial));
  reader.verify();
  Bytes back(volume.size());
  reader.readAt(0, back.data(), back.size());
  EXPECT_EQ(back, volume);
  size_t lzfseChunks = 0, entropyChunks = 0;
  for (const auto &chunk : reader.partitions().at(0).chunks) {
    lzfseChunks += chunk.type == diskimage::udif::kChunkLzfse;
    entropyChunks += chunk.type == diskimage::udif::kChunkLzfse &&
                     std::memcmp(serial.data() + chunk.offset, "bvx2", 4) == 0;
  }
  EXPECT_EQ(lzfseChunks, 7u);
  EXPECT_EQ(entropyChunks, 7u);

  const std::string image = diskfixture::quoted(path);
  const auto test = diskfixture::run("7zz t -tdmg " + image);
  EXPECT_EQ(test.status, 0) << test.text;
  EXPECT_NE(test.text.find("Everything is Ok"), std::string::npos) << test.text;
  const std::string expanded = dir.path().toStdString() + "/volume.bin";
  const auto extract =
      diskfixture::run("7zz x -so -tdmg " + image + " > " + diskfixture::quoted(expanded));
  EXPECT_EQ(extract.status, 0) << extract.text;
  const std::string bytes = diskfixture::readFile(expanded);
  EXPECT_TRUE(bytes.size() == volume.size() &&
              std::memcmp(bytes.data(), volume.data(), volume.size()) == 0)
      << "7-Zip expanded " << bytes.size() << " bytes";
}
