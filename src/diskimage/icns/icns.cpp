#include "diskimage/icns/icns.h"

#include <cstring>

namespace diskimage::icns {
namespace {

constexpr char kMagic[] = "icns";
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

} // namespace

binary::Bytes write(const std::vector<Entry> &entries) {
  binary::Writer w;
  w.fourCC(kMagic);
  w.u32(0);
  for (const Entry &entry : entries) {
    w.fourCC(entry.type);
    w.u32(std::uint32_t(entry.data.size() + 8));
    w.bytes(entry.data);
  }
  w.patchU32(4, std::uint32_t(w.size()));
  return w.take();
}

std::vector<Entry> read(const binary::Bytes &file) {
  binary::Reader in(file, "icns file");
  if (in.fourCC() != kMagic)
    in.fail("not an icns file");
  if (in.u32() != file.size())
    in.fail("stored length does not match the file");
  std::vector<Entry> entries;
  while (in.remaining() > 0) {
    Entry entry;
    entry.type = in.fourCC();
    const std::uint32_t length = in.u32();
    if (length < 8)
      in.fail("entry '" + entry.type + "' shorter than its header");
    entry.data = in.bytes(length - 8);
    entries.push_back(std::move(entry));
  }
  return entries;
}

const std::vector<IconsetSlot> &iconsetSlots() {
  static const std::vector<IconsetSlot> kSlots = {
      {"icon_16x16.png", 16, "icp4"},    {"icon_16x16@2x.png", 32, "ic11"},
      {"icon_32x32.png", 32, "icp5"},    {"icon_32x32@2x.png", 64, "ic12"},
      {"icon_128x128.png", 128, "ic07"}, {"icon_128x128@2x.png", 256, "ic13"},
      {"icon_256x256.png", 256, "ic08"}, {"icon_256x256@2x.png", 512, "ic14"},
      {"icon_512x512.png", 512, "ic09"}, {"icon_512x512@2x.png", 1024, "ic10"}};
  return kSlots;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const binary::Bytes &data) {
  // Signature, then the IHDR chunk: length, "IHDR", width, height.
  if (data.size() < 24 || std::memcmp(data.data(), kPngSignature, 8) != 0 ||
      std::memcmp(data.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  binary::Reader in(data, "PNG header");
  in.seek(16);
  const std::uint32_t width = in.u32();
  return std::make_pair(width, in.u32());
}

} // namespace diskimage::icns
