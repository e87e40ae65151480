#include "boxblur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// One running-sum box blur of radius r down each column of `in` into `out`, walking the rows
// in memory order with one sum per column, so that every step works on a whole row at once.
// Rows are blurred the same way on the transposed plane.
void blurColumns(const float *in, float *out, float *sums, int width, int height, int r) {
  const float norm = 1.0f / float(2 * r + 1);
  const auto row = [&](int y) { return in + ptrdiff_t(y) * width; };
  std::fill(sums, sums + width, 0.0f);
  for (int y = 0; y <= r && y < height; ++y)
    for (int x = 0; x < width; ++x)
      sums[x] += row(y)[x];
  for (int y = 0; y < height; ++y) {
    float *target = out + ptrdiff_t(y) * width;
    for (int x = 0; x < width; ++x)
      target[x] = sums[x] * norm;
    if (y + r + 1 < height) {
      const float *add = row(y + r + 1);
      for (int x = 0; x < width; ++x)
        sums[x] += add[x];
    }
    if (y - r >= 0) {
      const float *drop = row(y - r);
      for (int x = 0; x < width; ++x)
        sums[x] -= drop[x];
    }
  }
}

// Runs the boxes down the columns, from `values` to `scratch` and back; the result ends in
// `values`.
void blurAllColumns(float *values, float *scratch, float *sums, int width, int height,
                    std::span<const int> radii) {
  float *from = values, *to = scratch;
  for (int r : radii)
    if (r > 0) {
      blurColumns(from, to, sums, width, height, r);
      std::swap(from, to);
    }
  if (from != values)
    std::copy_n(from, size_t(width) * size_t(height), values);
}

// `out` (height × width) becomes `in` (width × height) transposed, in tiles that stay in cache.
void transpose(const float *in, int width, int height, float *out) {
  constexpr int kTile = 16;
  for (int y0 = 0; y0 < height; y0 += kTile)
    for (int x0 = 0; x0 < width; x0 += kTile)
      for (int y = y0; y < std::min(height, y0 + kTile); ++y)
        for (int x = x0; x < std::min(width, x0 + kTile); ++x)
          out[ptrdiff_t(x) * height + y] = in[ptrdiff_t(y) * width + x];
}

} // namespace

std::array<int, 3> BoxBlur::gaussianRadii(double sigma) {
  // Widths 2r + 1 of the boxes: the two odd widths around the ideal one, in the mix whose
  // variances add up to sigma².
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0)
    --lower;
  const int upper = lower + 2;
  const double m =
      std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
  std::array<int, 3> radii{};
  for (int i = 0; i < 3; ++i)
    radii[i] = std::max(0, ((i < m ? lower : upper) - 1) / 2);
  return radii;
}

void BoxBlur::blur(float *values, int width, int height, std::span<const int> radii) {
  if (std::all_of(radii.begin(), radii.end(), [](int r) { return r <= 0; }))
    return;
  // Scratch kept per thread: fresh large buffers would cost a page fault every 4 KiB.
  thread_local std::vector<float> transposed, other, sums;
  const size_t count = size_t(width) * size_t(height);
  for (std::vector<float> *buffer : {&transposed, &other})
    if (buffer->size() < count)
      buffer->resize(count);
  sums.resize(std::max({sums.size(), size_t(width), size_t(height)}));
  // Along the rows first, on the transposed plane (box blurs along the two axes commute).
  transpose(values, width, height, transposed.data());
  blurAllColumns(transposed.data(), other.data(), sums.data(), height, width, radii);
  transpose(transposed.data(), height, width, values);
  blurAllColumns(values, other.data(), sums.data(), width, height, radii);
}
