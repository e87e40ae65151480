#include "diskimage/udif/chunks/fse.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <vector>

namespace diskimage::fse {

namespace {

// The k of frequency f: states <= f << k < 2 * states.
int shiftOf(uint32_t f, uint32_t states) {
  return std::countl_zero(f) - std::countl_zero(states);
}

} // namespace

void normalize(std::span<const uint32_t> counts, std::span<uint16_t> freqs, uint32_t states) {
  const uint64_t total = std::accumulate(counts.begin(), counts.end(), uint64_t(0));
  std::fill(freqs.begin(), freqs.end(), 0);
  if (total == 0) {
    freqs[0] = uint16_t(states);
    return;
  }
  int64_t sum = 0;
  size_t largest = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0)
      continue;
    const uint64_t scaled = (uint64_t(counts[i]) * states + total / 2) / total;
    freqs[i] = uint16_t(std::max<uint64_t>(scaled, 1));
    sum += freqs[i];
    if (counts[i] > counts[largest])
      largest = i;
  }
  int64_t excess = sum - int64_t(states);
  if (excess < 0 || freqs[largest] > excess) {
    freqs[largest] = uint16_t(freqs[largest] - excess); // the most frequent absorbs the error
    return;
  }
  // Too many rare symbols rounded up to 1: take states from the largest frequencies.
  std::vector<size_t> order(counts.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return freqs[a] > freqs[b]; });
  while (excess > 0) {
    for (size_t i : order) {
      if (excess == 0 || freqs[i] <= 1)
        break;
      const int64_t take = std::min<int64_t>(excess, (freqs[i] + 3) / 4);
      freqs[i] = uint16_t(freqs[i] - take);
      excess -= take;
    }
  }
}

void buildEncoder(std::span<const uint16_t> freqs, uint32_t states, EncoderEntry *table) {
  int32_t offset = 0;
  for (size_t i = 0; i < freqs.size(); ++i) {
    const int32_t f = freqs[i];
    if (f == 0) {
      table[i] = {};
      continue;
    }
    const int k = shiftOf(uint32_t(f), states);
    const int32_t j0 = int32_t((2 * states) >> k) - f;
    // (state + states) >> k for the high states, the states being a multiple of 2^k.
    table[i] = {(f << k) - int32_t(states), k, offset - f + int32_t(states >> k), offset + j0};
    offset += f;
  }
}

bool buildDecoder(std::span<const uint16_t> freqs, uint32_t states, DecoderEntry *table) {
  uint32_t used = 0;
  for (size_t i = 0; i < freqs.size(); ++i) {
    const uint32_t f = freqs[i];
    if (f == 0)
      continue;
    if (f > states - used)
      return false;
    const int k = shiftOf(f, states);
    const uint32_t j0 = ((2 * states) >> k) - f;
    for (uint32_t j = 0; j < f; ++j) {
      DecoderEntry &e = table[used + j];
      e.symbol = uint8_t(i);
      if (j < j0) {
        e.bits = uint8_t(k);
        e.delta = uint16_t(((f + j) << k) - states);
      } else {
        e.bits = uint8_t(k - 1);
        e.delta = uint16_t((j - j0) << (k - 1));
      }
    }
    used += f;
  }
  return used == states;
}

} // namespace diskimage::fse
