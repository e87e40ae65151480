// Match finder: hash chains over 8-byte prefixes, which reach far back for long matches in
// text made of a few common words, then the two newest positions of a 4-byte prefix for
// short ones; skips ahead through stretches without matches (compressed or random bytes).

#include "diskimage/udif/chunks/matchfinder.h"

#include <bit>
#include <cstring>

namespace diskimage::lz {

namespace {

constexpr int kLongBits = 15;          // long-prefix hash heads
constexpr int kShortBits = 14;         // short-prefix hash buckets
constexpr size_t kSlots = kWindow + 1; // chain links kept, by position modulo kSlots
constexpr size_t kMinMatch = 4;        // 3-byte matches rarely pay for their coding
constexpr int kLongChain = 16;         // candidates sharing 8 bytes looked at per position
constexpr size_t kGoodEnough = 128;    // stop searching from here
constexpr size_t kLazyBelow = 8;       // only shorter matches try one byte further on

uint32_t load32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t shortHash(const uint8_t *p) {
  return (load32(p) * 2654435761u) >> (32 - kShortBits);
}

uint32_t longHash(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return uint32_t((v * 0x9E3779B185EBCA87ull) >> (64 - kLongBits));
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

// The tables, kept per thread: allocating them for every chunk costs more than filling them.
// Small (768 KiB), so that with the chunk they stay in the core's cache when every core
// compresses at once.
struct Tables {
  std::vector<int32_t> longHead;   // newest position of each 8-byte hash
  std::vector<int32_t> longPrev;   // the one before it, by position modulo kSlots
  std::vector<int32_t> shortPairs; // the two newest positions of each 4-byte hash
};

class Matcher {
public:
  Matcher(std::span<const uint8_t> input, Tables &tables)
      : mBase(input.data()), mSize(input.size()), mT(tables) {
    mT.longHead.assign(size_t(1) << kLongBits, -1);
    mT.longPrev.assign(kSlots, -1);
    mT.shortPairs.assign(size_t(2) << kShortBits, -1);
  }

  // Whether a match can start at `pos` (there are 8 bytes to hash).
  bool hashable(size_t pos) const { return pos + 8 <= mSize; }

  // Enters `pos` in the 8-byte chains and, unless it lies deep inside a long match (repeated
  // data, where those chains find everything), among the 4-byte pairs.
  void insert(size_t pos, bool deep = false) {
    int32_t &head = mT.longHead[longHash(mBase + pos)];
    mT.longPrev[pos & (kSlots - 1)] = head;
    head = int32_t(pos);
    if (deep)
      return;
    int32_t *pair = &mT.shortPairs[2 * shortHash(mBase + pos)];
    pair[1] = pair[0];
    pair[0] = int32_t(pos);
  }

  // The longest earlier match for `pos` (not yet inserted); length 0 when none. Candidates
  // sharing 8 bytes come first; the two newest sharing 4 only when those found nothing as long.
  void find(size_t pos, size_t &bestLength, size_t &bestDistance) const {
    bestLength = 0;
    bestDistance = 0;
    int32_t cand = mT.longHead[longHash(mBase + pos)];
    for (int depth = 0; cand >= 0 && depth < kLongChain; ++depth) {
      if (!consider(size_t(cand), pos, bestLength, bestDistance))
        break;
      const int32_t next = mT.longPrev[size_t(cand) & (kSlots - 1)];
      if (next >= cand)
        break; // the slot was reused by a newer position
      cand = next;
    }
    if (bestLength < 8) {
      const int32_t *pair = &mT.shortPairs[2 * shortHash(mBase + pos)];
      for (int k = 0; k < 2 && pair[k] >= 0; ++k)
        if (!consider(size_t(pair[k]), pos, bestLength, bestDistance))
          break;
    }
    if (bestLength < kMinMatch)
      bestLength = 0;
  }

private:
  // Tries the candidate at `c`; false when the search should stop (out of the window, or a
  // match long enough).
  bool consider(size_t c, size_t pos, size_t &bestLength, size_t &bestDistance) const {
    if (c >= pos || pos - c > kWindow)
      return false;
    const size_t limit = mSize - pos;
    if (mBase[c + bestLength] == mBase[pos + bestLength]) {
      const size_t length = commonLength(mBase + c, mBase + pos, limit);
      if (length > bestLength) {
        bestLength = length;
        bestDistance = pos - c;
        if (length >= kGoodEnough || length == limit)
          return false;
      }
    }
    return true;
  }

  const uint8_t *mBase;
  size_t mSize;
  Tables &mT;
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
    // Lazy step: a match one byte on may be worth a literal, if its extra bytes (about 6 bits
    // each) pay for that literal (about 4) and for any longer distance (1 a doubling).
    while (length < kLazyBelow && matcher.hashable(pos + 1)) {
      size_t nextLength, nextDistance;
      matcher.find(pos + 1, nextLength, nextDistance);
      const int gain = 6 * (int(nextLength) - int(length)) - 4 -
                       (int(std::bit_width(nextDistance)) - int(std::bit_width(distance)));
      if (nextLength <= length || gain <= 0)
        break;
      matcher.insert(++pos);
      length = nextLength;
      distance = nextDistance;
    }
    out.push_back({uint32_t(pos - litStart), uint32_t(length), uint32_t(distance)});
    for (size_t p = pos + 1; p < pos + length && matcher.hashable(p); ++p)
      matcher.insert(p, length >= kGoodEnough && p + 8 < pos + length);
    pos += length;
    litStart = pos;
  }
  out.push_back({uint32_t(input.size() - litStart), 0, 0});
  return out;
}

} // namespace diskimage::lz
