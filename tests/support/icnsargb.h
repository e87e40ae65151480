#pragma once

#include "diskimage/binary/bytes.h"

#include <cstdint>
#include <optional>
#include <vector>

// Unpacks the data of an ARGB icon entry ("ARGB", then the A, R, G, B planes, each run-length
// packed) into `count` 0xAARRGGBB pixels; none when the data is malformed or the planes do not
// hold exactly `count` bytes each.
inline std::optional<std::vector<std::uint32_t>> unpackArgb(const diskimage::binary::Bytes &data,
                                                            std::size_t count) {
  if (data.size() < 4 || std::string(data.begin(), data.begin() + 4) != "ARGB")
    return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::size_t at = 4;
  while (at < data.size()) {
    const std::uint8_t control = data[at++];
    if (control < 0x80) {
      if (at + control + 1 > data.size())
        return std::nullopt;
      bytes.insert(bytes.end(), data.begin() + long(at), data.begin() + long(at + control + 1));
      at += control + 1;
    } else {
      if (at >= data.size())
        return std::nullopt;
      bytes.insert(bytes.end(), std::size_t(control) - 125, data[at++]);
    }
  }
  // A run never crosses from one plane into the next, so the total must be exact.
  if (bytes.size() != 4 * count)
    return std::nullopt;
  std::vector<std::uint32_t> pixels(count);
  for (std::size_t k = 0; k < count; ++k)
    pixels[k] = std::uint32_t(bytes[k]) << 24 | std::uint32_t(bytes[count + k]) << 16 |
                std::uint32_t(bytes[2 * count + k]) << 8 | bytes[3 * count + k];
  return pixels;
}
