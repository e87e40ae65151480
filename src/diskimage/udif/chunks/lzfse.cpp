#include "diskimage/udif/chunks/lzfse.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/chunks/codec.h"
#include "diskimage/udif/chunks/entropyblock.h"
#include "diskimage/udif/chunks/lzvn.h"
#include "diskimage/udif/chunks/matchfinder.h"
#include "diskimage/udif/format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace diskimage::lzfse {

namespace {

constexpr uint32_t kEnd = 0x24787662;       // 'bvx$'
constexpr uint32_t kStored = 0x2D787662;    // 'bvx-'
constexpr uint32_t kLzvn = 0x6E787662;      // 'bvxn'
constexpr uint32_t kEntropyV1 = 0x31787662; // 'bvx1'
constexpr uint32_t kEntropyV2 = 0x32787662; // 'bvx2'

// Below this, entropy coding's tables cost more than LZVN's opcodes save.
constexpr size_t kLzvnBelow = 4096;

void put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    out[at + k] = uint8_t(v >> (8 * k));
}

void append32(std::vector<uint8_t> &out, uint32_t v) {
  out.resize(out.size() + 4);
  put32(out, out.size() - 4, v);
}

[[noreturn]] void corrupt(const char *what) {
  throw Error(std::string("LZFSE data is corrupt: ") + what);
}

// Whether entropy coding cannot pay: the piece is nearly all literals, and their byte
// frequencies are nearly even (above 7.9 bits a byte), as in compressed or random data.
bool incompressible(std::span<const uint8_t> piece, std::span<const lz::Sequence> parse) {
  size_t literals = 0;
  for (const lz::Sequence &s : parse)
    literals += s.literals;
  if (literals < piece.size() - piece.size() / 8)
    return false;
  std::array<uint32_t, 256> counts{};
  const uint8_t *p = piece.data();
  for (const lz::Sequence &s : parse) {
    for (const uint8_t *end = p + s.literals; p < end; ++p)
      ++counts[*p];
    p += s.length;
  }
  double bits = 0;
  for (uint32_t c : counts)
    if (c > 0)
      bits -= c * std::log2(double(c) / double(literals));
  return bits >= 7.9 * double(literals);
}

} // namespace

void compress(std::span<const uint8_t> input, std::vector<uint8_t> &out) {
  out.clear();
  out.reserve(input.size() / 2 + 64);
  // Kept by each thread from one input to the next.
  thread_local std::vector<lz::Sequence> parse;
  for (size_t at = 0; at < input.size(); at += kMaxBlockSize) {
    const auto piece = input.subspan(at, std::min(kMaxBlockSize, input.size() - at));
    lz::parse(piece, parse);
    const size_t start = out.size();
    if (piece.size() < kLzvnBelow || incompressible(piece, parse)) {
      out.resize(start + 12);
      lzvn::encode(piece, parse, out);
      put32(out, start, kLzvn);
      put32(out, start + 4, uint32_t(piece.size()));
      put32(out, start + 8, uint32_t(out.size() - start - 12));
    } else {
      encodeEntropy(piece, parse, out);
    }
  }
  append32(out, kEnd);
}

void decompress(std::span<const uint8_t> input, std::span<uint8_t> output) {
  size_t i = 0;
  size_t pos = 0;
  auto read32 = [&]() {
    if (input.size() - i < 4)
      corrupt("stream ends early");
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v |= uint32_t(input[i + k]) << (8 * k);
    i += 4;
    return v;
  };
  for (;;) {
    const uint32_t magic = read32();
    if (magic == kEnd)
      break;
    if (magic == kEntropyV1 || magic == kEntropyV2) {
      i += decodeEntropy(input.subspan(i - 4), output, pos) - 4;
      continue;
    }
    if (magic != kStored && magic != kLzvn)
      corrupt("unknown block");
    const size_t raw = read32();
    if (raw > output.size() - pos)
      corrupt("more data than expected");
    const size_t payload = magic == kLzvn ? read32() : raw;
    if (payload > input.size() - i)
      corrupt("stream ends early");
    if (magic == kStored)
      std::memcpy(output.data() + pos, input.data() + i, raw);
    else
      lzvn::decode(input.subspan(i, payload), output, pos, raw);
    i += payload;
    pos += raw;
  }
  if (pos != output.size())
    corrupt("less data than expected");
  if (i != input.size())
    corrupt("bytes after the end block");
}

} // namespace diskimage::lzfse

namespace diskimage::udif {

namespace {

// LZFSE has no levels: the image key's zlib level does not apply.
void encodeLzfse(std::span<const uint8_t> input, std::vector<uint8_t> &output, int) {
  lzfse::compress(input, output);
}

} // namespace

extern const ChunkCodec kLzfseCodec{kChunkLzfse, encodeLzfse, lzfse::decompress};

} // namespace diskimage::udif
