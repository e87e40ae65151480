#include "diskimage/udif/chunks/entropyblock.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/chunks/fse.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace diskimage::lzfse {

namespace {

constexpr uint32_t kMagicV1 = 0x31787662; // 'bvx1'
constexpr uint32_t kMagicV2 = 0x32787662; // 'bvx2'

constexpr size_t kMaxMatches = 10000;
constexpr size_t kMaxLiterals = 4 * kMaxMatches;

constexpr uint32_t kLiteralStates = 1024;
constexpr uint32_t kLStates = 64;
constexpr uint32_t kMStates = 64;
constexpr uint32_t kDStates = 256;
constexpr size_t kLSymbols = 20;
constexpr size_t kMSymbols = 20;
constexpr size_t kDSymbols = 64;
constexpr size_t kLiteralSymbols = 256;
constexpr size_t kAllSymbols = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;

constexpr size_t kV1HeaderSize = 772; // the v1 header struct, tail padding included
constexpr size_t kV2FixedSize = 32;   // magic, raw size, three packed words
constexpr size_t kLmdPadding = 8;     // zero bytes that open every L, M, D stream

// A symbol stands for the values base .. base + 2^extra - 1.
template <size_t N> struct ValueCode {
  std::array<uint8_t, N> extra;
  std::array<uint32_t, N> base{};

  constexpr explicit ValueCode(std::array<uint8_t, N> bits) : extra(bits) {
    for (size_t i = 1; i < N; ++i)
      base[i] = base[i - 1] + (uint32_t(1) << extra[i - 1]);
  }
  constexpr uint32_t max() const { return base[N - 1] + (uint32_t(1) << extra[N - 1]) - 1; }
};

// The symbol of every value of a short code, as a table.
template <size_t N, uint32_t Max> struct SymbolTable {
  std::array<uint8_t, Max + 1> symbol{};
  constexpr explicit SymbolTable(const ValueCode<N> &code) {
    for (size_t s = 0; s < N; ++s)
      for (uint32_t v = code.base[s]; v <= code.max() && (s + 1 == N || v < code.base[s + 1]); ++v)
        symbol[v] = uint8_t(s);
  }
};

constexpr ValueCode<kLSymbols> kL({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8});
constexpr ValueCode<kMSymbols> kM({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11});
// Distance symbols come in fours: 0-3 stand for themselves, then 4s + i for s >= 1 takes
// s extra bits from base 4 * 2^s - 4 + i * 2^s.
constexpr ValueCode<kDSymbols> kD([] {
  std::array<uint8_t, kDSymbols> bits{};
  for (size_t i = 0; i < kDSymbols; ++i)
    bits[i] = uint8_t(i / 4);
  return bits;
}());
constexpr SymbolTable<kLSymbols, kL.max()> kLSymbol(kL);
constexpr SymbolTable<kMSymbols, kM.max()> kMSymbol(kM);

constexpr uint8_t distanceSymbol(uint32_t d) {
  if (d < 4)
    return uint8_t(d);
  const uint32_t x = d + 4;
  const int s = int(std::bit_width(x)) - 3;
  return uint8_t(4 * s + int(x >> s) - 4);
}
static_assert([] {
  for (size_t s = 0; s < kDSymbols; ++s)
    if (distanceSymbol(kD.base[s]) != s ||
        distanceSymbol(kD.base[s] + (uint32_t(1) << kD.extra[s]) - 1) != s)
      return false;
  return true;
}());

constexpr uint32_t kMaxL = kL.max();
constexpr uint32_t kMaxM = kM.max();
static_assert(kMaxL == 315 && kMaxM == 2359 && kD.max() == 262139 && lz::kWindow <= kD.max());

[[noreturn]] void corrupt(const char *what) {
  throw Error(std::string("LZFSE data is corrupt: ") + what);
}

uint32_t read32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t read64(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

void append32(std::vector<uint8_t> &out, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    out.push_back(uint8_t(v >> (8 * k)));
}

void append64(std::vector<uint8_t> &out, uint64_t v) {
  append32(out, uint32_t(v));
  append32(out, uint32_t(v >> 32));
}

// The short bit code of one frequency in a 'bvx2' header: {code, length}, read least
// significant bit first. 0-7 take 2-5 bits, 8-23 take 8 bits, 24-1047 take 14 bits.
std::pair<uint32_t, int> frequencyCode(uint32_t f) {
  static constexpr uint8_t small[8] = {0, 2, 1, 5, 3, 11, 19, 27};
  static constexpr int smallLength[8] = {2, 2, 3, 3, 5, 5, 5, 5};
  if (f < 8)
    return {small[f], smallLength[f]};
  if (f < 24)
    return {7 | (f - 8) << 4, 8};
  return {15 | (f - 24) << 4, 14};
}

// Decodes the code at the low bits of `bits`, returning its value and setting `length`.
uint32_t frequencyValue(uint32_t bits, int &length) {
  static constexpr uint8_t lengths[16] = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
  length = lengths[bits & 15];
  switch (length) {
  case 2:
    return (bits >> 1) & 1;
  case 3:
    return 2 + ((bits >> 2) & 1);
  case 5:
    return 4 + ((bits >> 3) & 3);
  case 8:
    return 8 + ((bits >> 4) & 15);
  default:
    return 24 + ((bits >> 4) & 1023);
  }
}

// All frequency tables of a block, in stream order.
struct Frequencies {
  std::array<uint16_t, kAllSymbols> all{};
  std::span<uint16_t> l() { return std::span(all).subspan(0, kLSymbols); }
  std::span<uint16_t> m() { return std::span(all).subspan(kLSymbols, kMSymbols); }
  std::span<uint16_t> d() { return std::span(all).subspan(kLSymbols + kMSymbols, kDSymbols); }
  std::span<uint16_t> literal() {
    return std::span(all).subspan(kLSymbols + kMSymbols + kDSymbols, kLiteralSymbols);
  }
};

// ---- Encoder ----

struct Entry {
  uint32_t l, m, d;
};

class BlockWriter {
public:
  explicit BlockWriter(std::vector<uint8_t> &out) : mOut(out) {
    mEntries.reserve(kMaxMatches);
    mLiterals.reserve(kMaxLiterals);
  }

  void add(const uint8_t *literals, uint32_t l, uint32_t m, uint32_t distance) {
    if (mEntries.size() == kMaxMatches || mLiterals.size() + l > kMaxLiterals)
      flush();
    // A literal-only entry keeps the previous distance (coded as 0), or takes 1 in a block's
    // first entry, as every decoder accepts.
    const uint32_t d = m > 0 ? distance : mPrevDistance ? mPrevDistance : 1;
    mEntries.push_back({l, m, d == mPrevDistance ? 0 : d});
    mPrevDistance = d;
    mLiterals.insert(mLiterals.end(), literals, literals + l);
    mRawBytes += l + m;
  }

  void flush();

private:
  std::vector<uint8_t> &mOut;
  std::vector<Entry> mEntries;
  std::vector<uint8_t> mLiterals;
  uint32_t mPrevDistance = 0;
  uint32_t mRawBytes = 0;
  std::vector<uint8_t> mScratch;
};

void BlockWriter::flush() {
  if (mEntries.empty())
    return;
  while (mLiterals.size() % 4 != 0)
    mLiterals.push_back(0); // the four literal states take one literal each in turn

  std::array<uint32_t, kLSymbols> lCount{};
  std::array<uint32_t, kMSymbols> mCount{};
  std::array<uint32_t, kDSymbols> dCount{};
  std::array<uint32_t, kLiteralSymbols> literalCount{};
  for (const Entry &e : mEntries) {
    ++lCount[kLSymbol.symbol[e.l]];
    ++mCount[kMSymbol.symbol[e.m]];
    ++dCount[distanceSymbol(e.d)];
  }
  for (uint8_t b : mLiterals)
    ++literalCount[b];
  Frequencies freqs;
  fse::normalize(lCount, freqs.l(), kLStates);
  fse::normalize(mCount, freqs.m(), kMStates);
  fse::normalize(dCount, freqs.d(), kDStates);
  fse::normalize(literalCount, freqs.literal(), kLiteralStates);
  fse::EncoderEntry lTable[kLSymbols], mTable[kMSymbols], dTable[kDSymbols];
  fse::EncoderEntry literalTable[kLiteralSymbols];
  fse::buildEncoder(freqs.l(), kLStates, lTable);
  fse::buildEncoder(freqs.m(), kMStates, mTable);
  fse::buildEncoder(freqs.d(), kDStates, dTable);
  fse::buildEncoder(freqs.literal(), kLiteralStates, literalTable);

  // Both streams are coded from their last symbol back, so they decode from the first.
  mScratch.resize(mLiterals.size() * 10 / 8 + kLmdPadding + mEntries.size() * 7 + 32);
  uint8_t *const literalStart = mScratch.data();
  fse::BitWriter literalBits(literalStart);
  uint32_t literalState[4] = {0, 0, 0, 0};
  for (size_t i = mLiterals.size(); i > 0;) {
    i -= 4;
    for (int k = 3; k >= 0; --k)
      fse::encode(literalState[k], literalTable[mLiterals[i + k]], literalBits);
    literalBits.flush();
  }
  int literalUnused = 0;
  const size_t literalBytes = literalBits.finish(literalUnused);

  uint8_t *const lmdStart = literalStart + literalBytes;
  std::memset(lmdStart, 0, kLmdPadding);
  fse::BitWriter lmdBits(lmdStart + kLmdPadding);
  uint32_t lState = 0, mState = 0, dState = 0;
  for (size_t i = mEntries.size(); i > 0;) {
    const Entry &e = mEntries[--i];
    const uint8_t ds = distanceSymbol(e.d), ms = kMSymbol.symbol[e.m], ls = kLSymbol.symbol[e.l];
    lmdBits.push(e.d - kD.base[ds], kD.extra[ds]);
    fse::encode(dState, dTable[ds], lmdBits);
    lmdBits.push(e.m - kM.base[ms], kM.extra[ms]);
    fse::encode(mState, mTable[ms], lmdBits);
    lmdBits.push(e.l - kL.base[ls], kL.extra[ls]);
    fse::encode(lState, lTable[ls], lmdBits);
    lmdBits.flush();
  }
  int lmdUnused = 0;
  const size_t lmdBytes = kLmdPadding + lmdBits.finish(lmdUnused);

  // Frequency codes, packed least significant bit first and padded to a byte.
  std::vector<uint8_t> table;
  uint64_t accum = 0;
  int count = 0;
  for (uint16_t f : freqs.all) {
    const auto [code, length] = frequencyCode(f);
    accum |= uint64_t(code) << count;
    count += length;
    while (count >= 8) {
      table.push_back(uint8_t(accum));
      accum >>= 8;
      count -= 8;
    }
  }
  if (count > 0)
    table.push_back(uint8_t(accum));

  const uint64_t headerSize = kV2FixedSize + table.size();
  append32(mOut, kMagicV2);
  append32(mOut, mRawBytes);
  append64(mOut, uint64_t(mLiterals.size()) | uint64_t(literalBytes) << 20 |
                     uint64_t(mEntries.size()) << 40 | uint64_t(literalUnused + 7) << 60);
  append64(mOut, uint64_t(literalState[0]) | uint64_t(literalState[1]) << 10 |
                     uint64_t(literalState[2]) << 20 | uint64_t(literalState[3]) << 30 |
                     uint64_t(lmdBytes) << 40 | uint64_t(lmdUnused + 7) << 60);
  append64(mOut,
           headerSize | uint64_t(lState) << 32 | uint64_t(mState) << 42 | uint64_t(dState) << 52);
  mOut.insert(mOut.end(), table.begin(), table.end());
  mOut.insert(mOut.end(), literalStart, literalStart + literalBytes + lmdBytes);

  mEntries.clear();
  mLiterals.clear();
  mPrevDistance = 0;
  mRawBytes = 0;
}

// ---- Decoder ----

struct Header {
  uint32_t rawBytes;
  uint32_t literals, matches;
  uint32_t literalBytes, lmdBytes;
  int literalUnused, lmdUnused;
  uint32_t literalState[4];
  uint32_t lState, mState, dState;
  size_t size; // header bytes before the literal stream
  Frequencies freqs;
};

Header readV1(std::span<const uint8_t> block) {
  if (block.size() < kV1HeaderSize)
    corrupt("block ends early");
  const uint8_t *p = block.data();
  auto u16 = [&](size_t at) { return uint32_t(p[at] | p[at + 1] << 8); };
  Header h;
  h.rawBytes = read32(p + 4);
  const uint32_t payload = read32(p + 8);
  h.literals = read32(p + 12);
  h.matches = read32(p + 16);
  h.literalBytes = read32(p + 20);
  h.lmdBytes = read32(p + 24);
  h.literalUnused = int32_t(read32(p + 28));
  for (int k = 0; k < 4; ++k)
    h.literalState[k] = u16(32 + 2 * k);
  h.lmdUnused = int32_t(read32(p + 40));
  h.lState = u16(44);
  h.mState = u16(46);
  h.dState = u16(48);
  for (size_t i = 0; i < kAllSymbols; ++i)
    h.freqs.all[i] = uint16_t(u16(50 + 2 * i));
  if (uint64_t(h.literalBytes) + h.lmdBytes != payload)
    corrupt("inconsistent block sizes");
  h.size = kV1HeaderSize;
  return h;
}

Header readV2(std::span<const uint8_t> block) {
  if (block.size() < kV2FixedSize)
    corrupt("block ends early");
  const uint8_t *p = block.data();
  const uint64_t w0 = read64(p + 8), w1 = read64(p + 16), w2 = read64(p + 24);
  auto field = [](uint64_t w, int at, int bits) {
    return uint32_t(w >> at & ((1ull << bits) - 1));
  };
  Header h;
  h.rawBytes = read32(p + 4);
  h.literals = field(w0, 0, 20);
  h.literalBytes = field(w0, 20, 20);
  h.matches = field(w0, 40, 20);
  h.literalUnused = int(field(w0, 60, 4)) - 7;
  for (int k = 0; k < 4; ++k)
    h.literalState[k] = field(w1, 10 * k, 10);
  h.lmdBytes = field(w1, 40, 20);
  h.lmdUnused = int(field(w1, 60, 4)) - 7;
  h.size = field(w2, 0, 32);
  h.lState = field(w2, 32, 10);
  h.mState = field(w2, 42, 10);
  h.dState = field(w2, 52, 10);
  if (h.size < kV2FixedSize || h.size > block.size())
    corrupt("bad header size");
  const auto table = block.subspan(kV2FixedSize, h.size - kV2FixedSize);
  const size_t available = table.size() * 8;
  size_t at = 0; // bit position
  for (uint16_t &f : h.freqs.all) {
    uint32_t bits = 0;
    for (size_t k = 0; k < 14 && at + k < available; ++k)
      bits |= uint32_t(table[(at + k) / 8] >> ((at + k) % 8) & 1) << k;
    int length = 0;
    f = uint16_t(frequencyValue(bits, length));
    at += size_t(length);
    if (at > available)
      corrupt("frequency table ends early");
  }
  if (available - at >= 8)
    corrupt("bytes after the frequency table");
  return h;
}

struct ValueDecoder {
  const fse::DecoderEntry *table;
  const uint8_t *extra;
  const uint32_t *base;
  uint32_t state;

  uint32_t next(fse::BitReader &in) {
    const fse::DecoderEntry &e = table[state];
    state = e.delta + in.pull(e.bits);
    return base[e.symbol] + in.pull(extra[e.symbol]);
  }
};

} // namespace

void encodeEntropy(std::span<const uint8_t> input, std::span<const lz::Sequence> parse,
                   std::vector<uint8_t> &out) {
  BlockWriter writer(out);
  const uint8_t *p = input.data();
  for (const lz::Sequence &s : parse) {
    uint32_t l = s.literals, m = s.length;
    for (; l > kMaxL; l -= kMaxL, p += kMaxL)
      writer.add(p, kMaxL, 0, 0);
    for (; m > kMaxM; m -= kMaxM, p += l + kMaxM, l = 0)
      writer.add(p, l, kMaxM, s.distance);
    if (l > 0 || m > 0)
      writer.add(p, l, m, s.distance);
    p += l + m;
  }
  writer.flush();
}

size_t decodeEntropy(std::span<const uint8_t> block, std::span<uint8_t> output, size_t &pos) {
  Header h = read32(block.data()) == kMagicV1 ? readV1(block) : readV2(block);
  if (h.literals > kMaxLiterals || h.literals % 4 != 0 || h.matches > kMaxMatches)
    corrupt("bad literal or match count");
  if (h.literalUnused < -7 || h.literalUnused > 0 || h.lmdUnused < -7 || h.lmdUnused > 0)
    corrupt("bad stream bit count");
  if (h.rawBytes > output.size() - pos)
    corrupt("more data than expected");
  const size_t total = h.size + size_t(h.literalBytes) + h.lmdBytes;
  if (total > block.size())
    corrupt("block ends early");

  // Literals.
  std::array<uint8_t, kMaxLiterals> literals;
  if (h.literals > 0) {
    fse::DecoderEntry table[kLiteralStates];
    if (!fse::buildDecoder(h.freqs.literal(), kLiteralStates, table))
      corrupt("bad frequency table");
    uint32_t state[4];
    for (int k = 0; k < 4; ++k) {
      state[k] = h.literalState[k];
      if (state[k] >= kLiteralStates)
        corrupt("bad state");
    }
    fse::BitReader in;
    if (!in.init(block.subspan(h.size, h.literalBytes), h.literalUnused))
      corrupt("bad literal stream");
    for (size_t i = 0; i < h.literals; i += 4)
      for (int k = 0; k < 4; ++k) {
        const fse::DecoderEntry &e = table[state[k]];
        literals[i + k] = e.symbol;
        state[k] = e.delta + in.pull(e.bits);
      }
    if (in.overrun() || in.remaining() != 0)
      corrupt("bad literal stream");
  }

  // L, M, D.
  const auto lmd = block.subspan(h.size + h.literalBytes, h.lmdBytes);
  if (h.matches > 0) {
    fse::DecoderEntry lTable[kLStates], mTable[kMStates], dTable[kDStates];
    if (!fse::buildDecoder(h.freqs.l(), kLStates, lTable) ||
        !fse::buildDecoder(h.freqs.m(), kMStates, mTable) ||
        !fse::buildDecoder(h.freqs.d(), kDStates, dTable))
      corrupt("bad frequency table");
    if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates)
      corrupt("bad state");
    ValueDecoder l{lTable, kL.extra.data(), kL.base.data(), h.lState};
    ValueDecoder m{mTable, kM.extra.data(), kM.base.data(), h.mState};
    ValueDecoder d{dTable, kD.extra.data(), kD.base.data(), h.dState};
    fse::BitReader in;
    if (!in.init(lmd, h.lmdUnused))
      corrupt("bad match stream");
    const size_t end = pos + h.rawBytes;
    uint8_t *out = output.data();
    size_t literal = 0;
    size_t distance = 0;
    for (uint32_t i = 0; i < h.matches; ++i) {
      const uint32_t lv = l.next(in), mv = m.next(in), dv = d.next(in);
      if (in.overrun())
        corrupt("bad match stream");
      if (dv != 0)
        distance = dv;
      if (lv > h.literals - literal || lv > end - pos)
        corrupt("more data than expected");
      std::memcpy(out + pos, literals.data() + literal, lv);
      literal += lv;
      pos += lv;
      if (mv == 0)
        continue;
      if (distance == 0 || distance > pos)
        corrupt("match before the start of the data");
      if (mv > end - pos)
        corrupt("more data than expected");
      const uint8_t *from = out + pos - distance;
      if (distance >= mv)
        std::memcpy(out + pos, from, mv);
      else
        for (size_t k = 0; k < mv; ++k)
          out[pos + k] = from[k];
      pos += mv;
    }
    if (pos != end)
      corrupt("less data than expected");
    // What is left is the stream's leading padding: 8 zero bytes.
    if (in.remaining() != kLmdPadding * 8 || read64(lmd.data()) != 0)
      corrupt("bad match stream");
  } else if (h.rawBytes != 0) {
    corrupt("less data than expected");
  }
  return total;
}

} // namespace diskimage::lzfse
