#include "diskimage/icns/icns.h"

#include <cstring>

namespace diskimage::icns {
namespace {

constexpr char kMagic[] = "icns";
constexpr char kTableOfContents[] = "TOC ";
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr std::size_t kLongestRun = 130;
constexpr std::size_t kLongestLiteral = 128;

void packPlane(binary::Writer &w, const std::vector<std::uint8_t> &plane) {
  std::size_t i = 0;
  while (i < plane.size()) {
    const auto runAt = [&](std::size_t at) {
      std::size_t n = 1;
      while (at + n < plane.size() && n < kLongestRun && plane[at + n] == plane[at])
        ++n;
      return n;
    };
    if (const std::size_t run = runAt(i); run >= 3) {
      w.u8(std::uint8_t(0x80 + run - 3));
      w.u8(plane[i]);
      i += run;
      continue;
    }
    std::size_t end = i;
    while (end < plane.size() && end - i < kLongestLiteral && runAt(end) < 3)
      ++end;
    w.u8(std::uint8_t(end - i - 1));
    w.bytes(plane.data() + i, end - i);
    i = end;
  }
}

} // namespace

binary::Bytes argbData(const std::vector<std::uint32_t> &pixels) {
  binary::Writer w;
  w.fourCC("ARGB");
  for (int shift : {24, 16, 8, 0}) {
    std::vector<std::uint8_t> plane;
    plane.reserve(pixels.size());
    for (std::uint32_t p : pixels)
      plane.push_back(std::uint8_t(p >> shift));
    packPlane(w, plane);
  }
  return w.take();
}

binary::Bytes write(const std::vector<Entry> &entries) {
  binary::Writer w;
  w.fourCC(kMagic);
  w.u32(0);
  w.fourCC(kTableOfContents);
  w.u32(std::uint32_t(8 + 8 * entries.size()));
  for (const Entry &entry : entries) {
    w.fourCC(entry.type);
    w.u32(std::uint32_t(entry.data.size() + 8));
  }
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
    if (entry.type != kTableOfContents || !entries.empty())
      entries.push_back(std::move(entry));
  }
  return entries;
}

const std::vector<IconsetSlot> &iconsetSlots() {
  static const std::vector<IconsetSlot> kSlots = {
      {"icon_16x16.png", 16, "ic04", true},     {"icon_16x16@2x.png", 32, "ic11", false},
      {"icon_32x32.png", 32, "ic05", true},     {"icon_32x32@2x.png", 64, "ic12", false},
      {"icon_128x128.png", 128, "ic07", false}, {"icon_128x128@2x.png", 256, "ic13", false},
      {"icon_256x256.png", 256, "ic08", false}, {"icon_256x256@2x.png", 512, "ic14", false},
      {"icon_512x512.png", 512, "ic09", false}, {"icon_512x512@2x.png", 1024, "ic10", false}};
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
