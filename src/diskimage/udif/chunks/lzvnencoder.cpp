// LZVN encoder: greedy matching over hash chains with one step of lazy evaluation, skipping
// ahead through stretches without matches.

#include "diskimage/udif/chunks/lzvn.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace diskimage::lzvn {

namespace {

constexpr int kHashBits = 15;
constexpr size_t kWindow = 65535;   // the largest distance a 16-bit field holds
constexpr size_t kMinMatch = 4;     // 3-byte matches rarely pay for their opcode
constexpr int kMaxChain = 16;       // candidates looked at per position
constexpr size_t kGoodEnough = 128; // stop searching (and skip the lazy step) from here
constexpr size_t kMaxRun = 271;     // longest literal run or previous-distance match op
// The longest match a short-form opcode carries with 0, 1, 2 or 3 literals; longer ones
// would land on the undefined opcodes 0111xxxx and 1101xxxx or on the medium form.
constexpr size_t kShortMatchMax[4] = {10, 8, 6, 4};

uint32_t load32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t hash4(const uint8_t *p) {
  return (load32(p) * 2654435761u) >> (32 - kHashBits);
}

// Length of the common prefix of a and b, at most `limit`.
size_t commonLength(const uint8_t *a, const uint8_t *b, size_t limit) {
  size_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y)
      return n + std::countr_zero(x ^ y) / 8; // little-endian: first differing byte
    n += 8;
  }
  while (n < limit && a[n] == b[n])
    ++n;
  return n;
}

class Emitter {
public:
  explicit Emitter(std::vector<uint8_t> &out) : mOut(out) {}

  // Literal-only operations for `count` bytes.
  void literals(const uint8_t *p, size_t count) {
    while (count > 0) {
      const size_t n = std::min(count, kMaxRun);
      if (n < 16) {
        mOut.push_back(uint8_t(0xE0 | n));
      } else {
        mOut.push_back(0xE0);
        mOut.push_back(uint8_t(n - 16));
      }
      mOut.insert(mOut.end(), p, p + n);
      p += n;
      count -= n;
    }
  }

  // `lit` (0-3 bytes) followed by a match of `length` >= 3 bytes `distance` back.
  void match(const uint8_t *lit, size_t litCount, size_t length, size_t distance) {
    const uint8_t l = uint8_t(litCount);
    size_t first = 0;
    if (distance == mPrevDistance && litCount == 0) {
      // Nothing to carry: the previous-distance match ops below take all of it.
    } else if (distance == mPrevDistance) {
      first = std::min(length, kShortMatchMax[litCount]);
      mOut.push_back(uint8_t(l << 6 | (first - 3) << 3 | 6));
    } else if (distance < 1536) {
      first = std::min(length, kShortMatchMax[litCount]);
      mOut.push_back(uint8_t(l << 6 | (first - 3) << 3 | distance >> 8));
      mOut.push_back(uint8_t(distance));
    } else if (distance < 16384) {
      first = std::min<size_t>(length, 34);
      mOut.push_back(uint8_t(0xA0 | l << 3 | (first - 3) >> 2));
      mOut.push_back(uint8_t((distance & 0x3F) << 2 | ((first - 3) & 3)));
      mOut.push_back(uint8_t(distance >> 6));
    } else {
      first = std::min(length, kShortMatchMax[litCount]);
      mOut.push_back(uint8_t(l << 6 | (first - 3) << 3 | 7));
      mOut.push_back(uint8_t(distance));
      mOut.push_back(uint8_t(distance >> 8));
    }
    mOut.insert(mOut.end(), lit, lit + litCount);
    mPrevDistance = distance;
    for (size_t rest = length - first; rest > 0;) {
      const size_t n = std::min(rest, kMaxRun);
      if (n < 16) {
        mOut.push_back(uint8_t(0xF0 | n));
      } else {
        mOut.push_back(0xF0);
        mOut.push_back(uint8_t(n - 16));
      }
      rest -= n;
    }
  }

  void end() { mOut.insert(mOut.end(), {0x06, 0, 0, 0, 0, 0, 0, 0}); }

private:
  std::vector<uint8_t> &mOut;
  size_t mPrevDistance = 0;
};

class Matcher {
public:
  explicit Matcher(std::span<const uint8_t> input)
      : mBase(input.data()), mSize(input.size()), mHead(size_t(1) << kHashBits, -1),
        mPrev(kWindow + 1, -1) {}

  // Whether a match can start at `pos` (there are kMinMatch bytes to hash).
  bool hashable(size_t pos) const { return pos + kMinMatch <= mSize; }

  void insert(size_t pos) {
    const uint32_t h = hash4(mBase + pos);
    mPrev[pos & kWindow] = mHead[h];
    mHead[h] = int32_t(pos);
  }

  // The longest earlier match for `pos` (not yet inserted); length 0 when none.
  void find(size_t pos, size_t &bestLength, size_t &bestDistance) const {
    bestLength = 0;
    bestDistance = 0;
    const size_t limit = mSize - pos;
    int32_t cand = mHead[hash4(mBase + pos)];
    for (int depth = 0; cand >= 0 && depth < kMaxChain; ++depth) {
      const size_t c = size_t(cand);
      if (c >= pos || pos - c > kWindow)
        break;
      if (bestLength == 0 || mBase[c + bestLength] == mBase[pos + bestLength]) {
        const size_t length = commonLength(mBase + c, mBase + pos, limit);
        if (length > bestLength) {
          bestLength = length;
          bestDistance = pos - c;
          if (length >= kGoodEnough || length == limit)
            break;
        }
      }
      const int32_t next = mPrev[c & kWindow];
      if (next >= cand)
        break; // the slot was reused by a newer position
      cand = next;
    }
    if (bestLength < kMinMatch)
      bestLength = 0;
  }

private:
  const uint8_t *mBase;
  size_t mSize;
  std::vector<int32_t> mHead;
  std::vector<int32_t> mPrev;
};

} // namespace

void encode(std::span<const uint8_t> input, std::vector<uint8_t> &out) {
  const uint8_t *base = input.data();
  Emitter emit(out);
  Matcher matcher(input);
  size_t pos = 0;
  size_t litStart = 0;
  size_t misses = 0;
  while (matcher.hashable(pos)) {
    size_t length, distance;
    matcher.find(pos, length, distance);
    if (length == 0) {
      // Step faster through data that keeps finding nothing (compressed or random bytes).
      matcher.insert(pos);
      pos += 1 + (misses++ >> 6);
      continue;
    }
    misses = 0;
    matcher.insert(pos);
    // Lazy step: a longer match one byte on is worth a literal.
    while (length < kGoodEnough && matcher.hashable(pos + 1)) {
      size_t nextLength, nextDistance;
      matcher.find(pos + 1, nextLength, nextDistance);
      if (nextLength <= length)
        break;
      matcher.insert(++pos);
      length = nextLength;
      distance = nextDistance;
    }
    const size_t litCount = pos - litStart;
    const size_t tail = litCount & 3;
    emit.literals(base + litStart, litCount - tail);
    emit.match(base + pos - tail, tail, length, distance);
    for (size_t p = pos + 1; p < pos + length && matcher.hashable(p); ++p)
      matcher.insert(p);
    pos += length;
    litStart = pos;
  }
  emit.literals(base + litStart, input.size() - litStart);
  emit.end();
}

} // namespace diskimage::lzvn
