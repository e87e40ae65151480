// Match finder: hash chains over 8-byte prefixes, which reach far back for long matches in
// text made of a few common words, then over 4-byte prefixes for short ones; skips ahead
// through stretches without matches (compressed or random bytes).

#include "diskimage/udif/chunks/matchfinder.h"

#include <bit>
#include <cstring>

namespace diskimage::lz {

namespace {

constexpr int kHashBits = 16;
constexpr size_t kSlots = size_t(1) << 18; // chain links kept: more than kMaxDistance
constexpr size_t kMinMatch = 4;            // 3-byte matches rarely pay for their coding
constexpr int kLongChain = 24;             // candidates sharing 8 bytes looked at per position
constexpr int kShortChain = 2;             // then candidates sharing 4, if those found < 8
constexpr size_t kGoodEnough = 128;        // stop searching (and skip the lazy step) from here

uint32_t load32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t shortHash(const uint8_t *p) {
  return (load32(p) * 2654435761u) >> (32 - kHashBits);
}
uint32_t longHash(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return uint32_t((v * 0x9E3779B185EBCA87ull) >> (64 - kHashBits));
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

// Hash heads and chain links, kept per thread: allocating them for every chunk costs more
// than filling them.
struct Tables {
  std::vector<int32_t> shortHead, longHead, shortPrev, longPrev;
};

class Matcher {
public:
  explicit Matcher(std::span<const uint8_t> input, Tables &tables)
      : mBase(input.data()), mSize(input.size()), mShortHead(tables.shortHead),
        mLongHead(tables.longHead), mShortPrev(tables.shortPrev), mLongPrev(tables.longPrev) {
    mShortHead.assign(size_t(1) << kHashBits, -1);
    mLongHead.assign(size_t(1) << kHashBits, -1);
    mShortPrev.assign(kSlots, -1);
    mLongPrev.assign(kSlots, -1);
  }

  // Whether a match can start at `pos` (there are 8 bytes to hash).
  bool hashable(size_t pos) const { return pos + 8 <= mSize; }

  void insert(size_t pos) {
    const size_t slot = pos & (kSlots - 1);
    int32_t &s = mShortHead[shortHash(mBase + pos)];
    mShortPrev[slot] = s;
    s = int32_t(pos);
    int32_t &l = mLongHead[longHash(mBase + pos)];
    mLongPrev[slot] = l;
    l = int32_t(pos);
  }

  // The longest earlier match for `pos` (not yet inserted); length 0 when none.
  void find(size_t pos, size_t &bestLength, size_t &bestDistance) const {
    bestLength = 0;
    bestDistance = 0;
    search(mLongHead[longHash(mBase + pos)], mLongPrev, kLongChain, pos, bestLength, bestDistance);
    if (bestLength < 8)
      search(mShortHead[shortHash(mBase + pos)], mShortPrev, kShortChain, pos, bestLength, bestDistance);
    if (bestLength < kMinMatch)
      bestLength = 0;
  }

private:
  // Walks one chain from `cand`, newest first, improving on bestLength.
  void search(int32_t cand, const std::vector<int32_t> &prev, int chain, size_t pos,
              size_t &bestLength, size_t &bestDistance) const {
    const size_t limit = mSize - pos;
    for (int depth = 0; cand >= 0 && depth < chain; ++depth) {
      const size_t c = size_t(cand);
      if (c >= pos || pos - c > kMaxDistance)
        break;
      if (mBase[c + bestLength] == mBase[pos + bestLength]) {
        const size_t length = commonLength(mBase + c, mBase + pos, limit);
        if (length > bestLength) {
          bestLength = length;
          bestDistance = pos - c;
          if (length >= kGoodEnough || length == limit)
            return;
        }
      }
      const int32_t next = prev[c & (kSlots - 1)];
      if (next >= cand)
        break; // the slot was reused by a newer position
      cand = next;
    }
  }

  const uint8_t *mBase;
  size_t mSize;
  std::vector<int32_t> &mShortHead;
  std::vector<int32_t> &mLongHead;
  std::vector<int32_t> &mShortPrev;
  std::vector<int32_t> &mLongPrev;
};

} // namespace

std::vector<Sequence> parse(std::span<const uint8_t> input) {
  std::vector<Sequence> out;
  out.reserve(input.size() / 32 + 1);
  thread_local Tables tables;
  Matcher matcher(input, tables);
  size_t pos = 0;
  size_t litStart = 0;
  size_t misses = 0;
  while (matcher.hashable(pos)) {
    size_t length, distance;
    matcher.find(pos, length, distance);
    if (length == 0) {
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
    out.push_back({uint32_t(pos - litStart), uint32_t(length), uint32_t(distance)});
    for (size_t p = pos + 1; p < pos + length && matcher.hashable(p); ++p)
      matcher.insert(p);
    pos += length;
    litStart = pos;
  }
  out.push_back({uint32_t(input.size() - litStart), 0, 0});
  return out;
}

} // namespace diskimage::lz
