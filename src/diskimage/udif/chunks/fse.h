#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// Finite-state entropy coding (tANS) as LZFSE uses it. A table of `states` entries (a power of
// two) gives each symbol of frequency f a run of f consecutive states, in symbol order. The
// decoder in state s emits that state's symbol, reads k bits b and moves to state delta + b;
// the encoder runs the same steps backwards, from the last symbol to the first. The bits form
// one stream written forwards, least significant bit first, and read backwards from its end.
namespace diskimage::fse {

// Frequencies summing to exactly `states` for symbols occurring `counts` times: every symbol
// that occurs keeps a frequency of at least 1. All-zero counts give symbol 0 every state.
void normalize(std::span<const uint32_t> counts, std::span<uint16_t> freqs, uint32_t states);

struct EncoderEntry {
  int32_t threshold; // states from here take k bits, those below k - 1
  int32_t k;
  int32_t deltaHigh; // the next state is delta + (state >> bits)
  int32_t deltaLow;
};

struct DecoderEntry {
  uint16_t delta;
  uint8_t bits;
  uint8_t symbol;
};

void buildEncoder(std::span<const uint16_t> freqs, uint32_t states, EncoderEntry *table);

// Fills `states` entries; false unless the frequencies sum to exactly `states`.
bool buildDecoder(std::span<const uint16_t> freqs, uint32_t states, DecoderEntry *table);

// Writes forwards into a buffer the caller sized, with 8 bytes to spare; at most 57 bits
// between two flushes.
class BitWriter {
public:
  explicit BitWriter(uint8_t *out) : mStart(out), mOut(out) {}

  void push(uint64_t value, int bits) {
    mAccum |= value << mCount;
    mCount += bits;
  }

  void flush() {
    std::memcpy(mOut, &mAccum, 8); // little-endian
    const int bytes = mCount >> 3;
    mOut += bytes;
    mAccum = bytes == 8 ? 0 : mAccum >> (8 * bytes);
    mCount -= 8 * bytes;
  }

  // Writes the last partial byte; returns the bytes written and sets `unusedBits` to minus
  // the number of unused high bits in that byte (0 to -7).
  size_t finish(int &unusedBits) {
    flush();
    unusedBits = 0;
    if (mCount > 0) {
      *mOut++ = uint8_t(mAccum);
      unusedBits = mCount - 8;
    }
    return size_t(mOut - mStart);
  }

private:
  uint8_t *mStart;
  uint8_t *mOut;
  uint64_t mAccum = 0;
  int mCount = 0;
};

// Reads a BitWriter stream backwards. Reading past its start sets overrun() and yields zeros.
class BitReader {
public:
  // False if `unusedBits` is outside 0 to -7 or the unused bits are not zero.
  bool init(std::span<const uint8_t> data, int unusedBits) {
    mData = data.data();
    mPos = data.size();
    if (unusedBits > 0 || unusedBits < -7)
      return false;
    if (mPos == 0)
      return unusedBits == 0;
    mAccum = mData[--mPos];
    mCount = 8 + unusedBits;
    return (mAccum >> mCount) == 0;
  }

  uint32_t pull(int bits) {
    if (mCount < bits) {
      while (mCount <= 56 && mPos > 0) {
        mAccum = mAccum << 8 | mData[--mPos];
        mCount += 8;
      }
      if (mCount < bits) {
        mOverrun = true;
        mCount = bits;
        mAccum = 0;
      }
    }
    mCount -= bits;
    return uint32_t(mAccum >> mCount) & ((uint32_t(1) << bits) - 1);
  }

  bool overrun() const { return mOverrun; }
  // Bits not read yet.
  size_t remaining() const { return mPos * 8 + size_t(mCount); }

private:
  const uint8_t *mData = nullptr;
  size_t mPos = 0;
  uint64_t mAccum = 0;
  int mCount = 0;
  bool mOverrun = false;
};

// One encoding step: writes the bits of `state` the decoder reads back and moves it on. Without
// branches: which side of the threshold a state falls on is as good as random.
inline void encode(uint32_t &state, const EncoderEntry &e, BitWriter &out) {
  const int32_t s = int32_t(state);
  const bool high = s >= e.threshold;
  const int bits = e.k - 1 + int(high);
  out.push(uint32_t(s) & ((uint32_t(1) << bits) - 1), bits);
  state = uint32_t((high ? e.deltaHigh : e.deltaLow) + (s >> bits));
}

} // namespace diskimage::fse
