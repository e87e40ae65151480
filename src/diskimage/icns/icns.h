#pragma once

#include "diskimage/binary/bytes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Apple icon files: 'icns' + u32 file length, then entries {type, u32 length including the
// 8-byte entry header, data}. Entries here hold PNG data.
namespace diskimage::icns {

struct Entry {
  std::string type; // four characters, e.g. "ic08"
  binary::Bytes data;

  bool operator==(const Entry &) const = default;
};

binary::Bytes write(const std::vector<Entry> &entries);
// Throws diskimage::Error.
std::vector<Entry> read(const binary::Bytes &file);

// One picture of an ".iconset" folder and the entry type that holds it.
struct IconsetSlot {
  const char *fileName;
  int pixels;
  const char *type;
};

// The ten pictures of an icon set, in the order iconutil stores them.
const std::vector<IconsetSlot> &iconsetSlots();

// Width and height from a PNG's header, or none when the data is no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const binary::Bytes &data);

} // namespace diskimage::icns
