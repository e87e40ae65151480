// LZVN encoder: writes the opcodes of a parse; matches beyond the 16-bit distance field are
// stored as literals.

#include "diskimage/udif/chunks/lzvn.h"

#include <algorithm>
#include <cstring>

namespace diskimage::lzvn {

namespace {

constexpr size_t kWindow = 65535; // the largest distance a 16-bit field holds
constexpr size_t kMaxRun = 271;   // longest literal run or previous-distance match op
// The longest match a short-form opcode carries with 0, 1, 2 or 3 literals; longer ones
// would land on the undefined opcodes 0111xxxx and 1101xxxx or on the medium form.
constexpr size_t kShortMatchMax[4] = {10, 8, 6, 4};

// Appends the opcodes to a vector.
struct Appender {
  std::vector<uint8_t> &out;
  void put(uint8_t b) { out.push_back(b); }
  void put(const uint8_t *p, size_t n) { out.insert(out.end(), p, p + n); }
};

class Emitter {
public:
  explicit Emitter(Appender &out) : mOut(out) {}

  // Literal-only operations for `count` bytes.
  void literals(const uint8_t *p, size_t count) {
    while (count > 0) {
      const size_t n = std::min(count, kMaxRun);
      if (n < 16) {
        mOut.put(uint8_t(0xE0 | n));
      } else {
        mOut.put(0xE0);
        mOut.put(uint8_t(n - 16));
      }
      mOut.put(p, n);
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
      mOut.put(uint8_t(l << 6 | (first - 3) << 3 | 6));
    } else if (distance < 1536) {
      first = std::min(length, kShortMatchMax[litCount]);
      mOut.put(uint8_t(l << 6 | (first - 3) << 3 | distance >> 8));
      mOut.put(uint8_t(distance));
    } else if (distance < 16384) {
      first = std::min<size_t>(length, 34);
      mOut.put(uint8_t(0xA0 | l << 3 | (first - 3) >> 2));
      mOut.put(uint8_t((distance & 0x3F) << 2 | ((first - 3) & 3)));
      mOut.put(uint8_t(distance >> 6));
    } else {
      first = std::min(length, kShortMatchMax[litCount]);
      mOut.put(uint8_t(l << 6 | (first - 3) << 3 | 7));
      mOut.put(uint8_t(distance));
      mOut.put(uint8_t(distance >> 8));
    }
    mOut.put(lit, litCount);
    mPrevDistance = distance;
    for (size_t rest = length - first; rest > 0;) {
      const size_t n = std::min(rest, kMaxRun);
      if (n < 16) {
        mOut.put(uint8_t(0xF0 | n));
      } else {
        mOut.put(0xF0);
        mOut.put(uint8_t(n - 16));
      }
      rest -= n;
    }
  }

  void end() {
    static constexpr uint8_t kEnd[8] = {0x06, 0, 0, 0, 0, 0, 0, 0};
    mOut.put(kEnd, sizeof kEnd);
  }

private:
  Appender &mOut;
  size_t mPrevDistance = 0;
};

void emit(std::span<const uint8_t> input, std::span<const lz::Sequence> parse, Appender &out) {
  const uint8_t *base = input.data();
  Emitter emit(out);
  size_t pos = 0;
  size_t litStart = 0;
  for (const lz::Sequence &s : parse) {
    pos += s.literals;
    if (s.length == 0 || s.distance > kWindow) {
      pos += s.length; // out of reach: the bytes go as literals
      continue;
    }
    const size_t litCount = pos - litStart;
    const size_t tail = litCount & 3;
    emit.literals(base + litStart, litCount - tail);
    emit.match(base + pos - tail, tail, s.length, s.distance);
    pos += s.length;
    litStart = pos;
  }
  emit.literals(base + litStart, input.size() - litStart);
  emit.end();
}

} // namespace

void encode(std::span<const uint8_t> input, std::span<const lz::Sequence> parse,
            std::vector<uint8_t> &out) {
  Appender sink{out};
  emit(input, parse, sink);
}

} // namespace diskimage::lzvn
