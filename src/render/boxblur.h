#pragma once

#include <array>
#include <span>

// Running-sum box blurs over a plane of values, along both axes; three boxes in a row come
// close to a Gaussian.
namespace BoxBlur {

// Radii of three boxes that together come close to a Gaussian of deviation sigma (pixels).
std::array<int, 3> gaussianRadii(double sigma);

// Blurs the width × height values (row after row) in place with a box of each radius along
// the rows, then along the columns; values outside the plane count as zero. Radius 0 does
// nothing.
void blur(float *values, int width, int height, std::span<const int> radii);

} // namespace BoxBlur
