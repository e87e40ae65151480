// Match finder: hash buckets of the newest positions of each 4-byte prefix and of each 8-byte
// prefix (which reach far back for long matches in text made of a few common words), each
// with the prefix itself beside it so that most wrong candidates cost no look at the input.
// Matches are chosen by the bits they save, so a repeat of the previous distance, which costs
// next to nothing to code, wins over a slightly longer match elsewhere; that keeps the parse
// of regular data (listings, tables) regular. Stretches without matches (compressed or random
// bytes) are skipped through ever faster.

#include "diskimage/udif/chunks/matchfinder.h"

#include <bit>
#include <cstring>

namespace diskimage::lz {

namespace {

constexpr int kShortBits = 14;     // 4-byte prefix buckets
constexpr int kLongBits = 14;      // 8-byte prefix buckets
constexpr int kWays = 4;           // positions per bucket, newest first
constexpr size_t kMinMatch = 4;    // 3-byte matches rarely pay for their coding
constexpr size_t kLazyBelow = 8;   // shorter matches try one byte further on
constexpr size_t kSparseFrom = 64; // matches this long enter every 8th position only
constexpr size_t kAhead = 4;       // positions between fetching a bucket and using it

// What a match saves against literals, in eighths of a bit: each byte about 6 bits, less its
// distance, about bit_width + 4 bits unless it repeats the previous one.
int score(size_t length, size_t distance, size_t rep) {
  const int cost = distance == rep ? 8 : 8 * (int(std::bit_width(distance)) + 4);
  return 48 * int(length) - cost;
}
constexpr int kLiteralScore = 32; // what the lazy step pays for the literal it adds

uint32_t load32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t load64(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t shortHash(uint64_t v) {
  return (uint32_t(v) * 2654435761u) >> (32 - kShortBits);
}

uint32_t longHash(uint64_t v) {
  return uint32_t((v * 0x9E3779B185EBCA87ull) >> (64 - kLongBits));
}

// Length of the common prefix of a and b, at most `limit`.
size_t commonLength(const uint8_t *a, const uint8_t *b, size_t limit) {
  size_t n = 0;
  while (n + 8 <= limit) {
    const uint64_t x = load64(a + n) ^ load64(b + n);
    if (x != 0)
      return n + std::countr_zero(x) / 8; // little-endian: first differing byte
    n += 8;
  }
  while (n < limit && a[n] == b[n])
    ++n;
  return n;
}

// The newest positions of one hash, each with 4 bytes of its prefix (the 8-byte table keeps
// the 4 that its bucket's hash mixed in last), in one half of a cache line.
struct alignas(32) Bucket {
  uint32_t check[kWays];
  int32_t pos[kWays];
};
// Positions of empty slots: so far back that they are never within the window.
constexpr int32_t kNowhere = -(1 << 30);

// The tables, kept per thread: allocating them for every chunk costs more than filling them.
// Small (1 MiB), so that with the chunk they mostly stay in the core's cache when every core
// compresses at once.
struct Tables {
  std::vector<Bucket> shortBuckets;
  std::vector<Bucket> longBuckets;
};

struct Match {
  size_t length = 0; // 0: none
  size_t distance = 0;
  int score = 0;
};

class Matcher {
public:
  Matcher(std::span<const uint8_t> input, Tables &tables)
      : mBase(input.data()), mSize(input.size()), mT(tables) {
    const Bucket empty{{}, {kNowhere, kNowhere, kNowhere, kNowhere}};
    mT.shortBuckets.assign(size_t(1) << kShortBits, empty);
    mT.longBuckets.assign(size_t(1) << kLongBits, empty);
  }

  // Whether a match can start at `pos` (there are 8 bytes to hash).
  bool hashable(size_t pos) const { return pos + 8 <= mSize; }

  // Enters `pos` in both tables, and fetches the buckets a few positions on into the cache:
  // waiting for them is most of what finding matches costs.
  void insert(size_t pos) {
    if (hashable(pos + kAhead)) {
      const uint64_t ahead = load64(mBase + pos + kAhead);
      __builtin_prefetch(&mT.longBuckets[longHash(ahead)], 1);
      __builtin_prefetch(&mT.shortBuckets[shortHash(ahead)], 1);
    }
    const uint64_t v = load64(mBase + pos);
    push(mT.longBuckets[longHash(v)], uint32_t(v >> 32), pos);
    push(mT.shortBuckets[shortHash(v)], uint32_t(v), pos);
  }

  // The match at `pos` (not yet inserted) that saves the most: at the previous distance
  // `rep`, then among the candidates sharing 8 bytes, and only when those found none as long
  // among those sharing 4.
  Match find(size_t pos, size_t rep) const {
    Match best;
    const uint64_t v = load64(mBase + pos);
    if (rep != 0 && rep <= pos && load32(mBase + pos - rep) == uint32_t(v))
      consider(pos - rep, pos, rep, best);
    const Bucket &longBucket = mT.longBuckets[longHash(v)];
    for (int k = 0; k < kWays; ++k)
      if (longBucket.check[k] == uint32_t(v >> 32))
        consider(longBucket.pos[k], pos, rep, best);
    if (best.length >= 8)
      return best;
    const Bucket &shortBucket = mT.shortBuckets[shortHash(v)];
    for (int k = 0; k < kWays; ++k)
      if (shortBucket.check[k] == uint32_t(v))
        consider(shortBucket.pos[k], pos, rep, best);
    return best;
  }

  // The match at the distance `rep`, if at least kMinMatch long.
  Match repeat(size_t pos, size_t rep) const {
    Match match;
    if (rep != 0 && rep <= pos && load32(mBase + pos - rep) == load32(mBase + pos)) {
      match.length = commonLength(mBase + pos - rep, mBase + pos, mSize - pos);
      match.distance = rep;
    }
    return match;
  }

private:
  // Through a copy, which the compiler keeps in registers (shifting in place costs calls).
  static void push(Bucket &b, uint32_t check, size_t pos) {
    Bucket next;
    next.check[0] = check;
    next.pos[0] = int32_t(pos);
    for (int k = 1; k < kWays; ++k) {
      next.check[k] = b.check[k - 1];
      next.pos[k] = b.pos[k - 1];
    }
    b = next;
  }

  // Keeps the candidate at `c` if it saves more than the best so far; those that cannot be
  // longer are passed over with a look at one byte.
  void consider(int64_t c, size_t pos, size_t rep, Match &best) const {
    const int64_t distance = int64_t(pos) - c;
    if (distance <= 0 || distance > int64_t(kWindow) || best.length == mSize - pos ||
        mBase[c + int64_t(best.length)] != mBase[pos + best.length])
      return;
    const size_t length = commonLength(mBase + c, mBase + pos, mSize - pos);
    if (length < kMinMatch)
      return;
    const int s = score(length, size_t(distance), rep);
    if (s > best.score)
      best = {length, size_t(distance), s};
  }

  const uint8_t *mBase;
  size_t mSize;
  Tables &mT;
};

} // namespace

void parse(std::span<const uint8_t> input, std::vector<Sequence> &out) {
  // Every sequence but the last covers at least kMinMatch bytes: room for the most there can
  // be, so that the vector never grows (and copies) while the parse runs.
  out.clear();
  out.reserve(input.size() / kMinMatch + 1);
  thread_local Tables tables;
  Matcher matcher(input, tables);
  const uint8_t *base = input.data();
  size_t pos = 0;
  size_t litStart = 0;
  size_t misses = 0;
  size_t rep = 0;
  while (matcher.hashable(pos)) {
    // One literal, then the previous distance again: regular data (listings, tables), taken
    // without a search.
    Match match = matcher.hashable(pos + 1) ? matcher.repeat(pos + 1, rep) : Match{};
    if (match.length != 0) {
      matcher.insert(pos++);
    } else {
      match = matcher.find(pos, rep);
      if (match.length == 0) {
        matcher.insert(pos);
        pos += 1 + (misses++ >> 6);
        continue;
      }
      // Lazy step: a match one byte on may save more, even after paying for a literal.
      while (match.length < kLazyBelow && matcher.hashable(pos + 1)) {
        const Match next = matcher.find(pos + 1, rep);
        if (next.score <= match.score + kLiteralScore)
          break;
        matcher.insert(pos++);
        match = next;
      }
    }
    misses = 0;
    const size_t found = pos;
    // Back over literals that the match covers too (skipped or missed positions).
    while (pos > litStart && pos > match.distance &&
           base[pos - 1] == base[pos - 1 - match.distance]) {
      --pos;
      ++match.length;
    }
    out.push_back({uint32_t(pos - litStart), uint32_t(match.length), uint32_t(match.distance)});
    rep = match.distance;
    const size_t end = pos + match.length;
    // Inside long matches (repeated data, found again from their starts) only a few positions.
    const size_t step = match.length >= kSparseFrom ? 8 : 1;
    for (size_t p = found; p < end && matcher.hashable(p); p += step)
      matcher.insert(p);
    pos = end;
    litStart = pos;
  }
  out.push_back({uint32_t(input.size() - litStart), 0, 0});
}

} // namespace diskimage::lz
