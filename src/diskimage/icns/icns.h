#pragma once

#include "diskimage/binary/bytes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Apple icon files: 'icns' + u32 file length, then entries {type, u32 length including the
// 8-byte entry header, data}, the first a table of contents ('TOC ': type and length of each
// entry after it). Entries hold PNG data, or at 16 and 32 pixels "ARGB" data.
namespace diskimage::icns {

struct Entry {
  std::string type; // four characters, e.g. "ic08"
  binary::Bytes data;

  bool operator==(const Entry &) const = default;
};

// The file, with the table of contents in front of `entries`.
binary::Bytes write(const std::vector<Entry> &entries);
// The entries after the table of contents. Throws diskimage::Error.
std::vector<Entry> read(const binary::Bytes &file);

// The data of an ARGB entry: "ARGB", then the alpha, red, green and blue planes of `pixels`
// (0xAARRGGBB, not premultiplied), each packed on its own: a byte n < 0x80 is followed by
// n + 1 literal bytes, a byte n ≥ 0x80 by one byte repeated n − 125 times.
binary::Bytes argbData(const std::vector<std::uint32_t> &pixels);

// One picture of an ".iconset" folder and the entry type that holds it.
struct IconsetSlot {
  const char *fileName;
  int pixels;
  const char *type;
  bool argb; // stored as ARGB data, else as the PNG itself
};

// The ten pictures of an icon set, in the order iconutil stores them.
const std::vector<IconsetSlot> &iconsetSlots();

// Width and height from a PNG's header, or none when the data is no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const binary::Bytes &data);

} // namespace diskimage::icns
