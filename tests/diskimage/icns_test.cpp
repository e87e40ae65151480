#include "diskimage/icns/icns.h"
#include "diskimage/io/error.h"
#include "support/icnsargb.h"

#include <gtest/gtest.h>

using namespace diskimage::icns;
using diskimage::binary::Bytes;

TEST(Icns, EntriesFollowATableOfContentsBehindTheFileHeader) {
  const std::vector<Entry> entries = {{"ic04", {1, 2, 3}}, {"ic10", {4}}};
  const Bytes file = write(entries);
  EXPECT_EQ(file.size(), 8u + 24u + 11u + 9u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "icns");
  EXPECT_EQ(file[7], file.size());
  // 'TOC ' first: each entry's type and length, in file order.
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "TOC ");
  EXPECT_EQ(file[15], 24);
  EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "ic04");
  EXPECT_EQ(file[23], 11);
  EXPECT_EQ(std::string(file.begin() + 24, file.begin() + 28), "ic10");
  EXPECT_EQ(file[31], 9);
  EXPECT_EQ(std::string(file.begin() + 32, file.begin() + 36), "ic04");
  EXPECT_EQ(file[32 + 7], 11); // entry length includes its header
  EXPECT_EQ(read(file), entries);
  Bytes broken = file;
  broken[32 + 7] = 3;
  EXPECT_THROW(read(broken), diskimage::Error);
}

TEST(Icns, IconsetSlotsCoverTheTenPicturesInStoreOrder) {
  std::string types;
  for (const IconsetSlot &slot : iconsetSlots())
    types += std::string(slot.type) + (slot.argb ? "(argb) " : " ");
  EXPECT_EQ(types, "ic04(argb) ic11 ic05(argb) ic12 ic07 ic13 ic08 ic14 ic09 ic10 ");
}

// Grey pixels with the same alpha: all four planes hold the same bytes and pack alike.
std::vector<std::uint32_t> greys(const std::vector<std::uint8_t> &values) {
  std::vector<std::uint32_t> pixels;
  for (std::uint8_t v : values)
    pixels.push_back(std::uint32_t(v) * 0x01010101u);
  return pixels;
}

TEST(Icns, ArgbPlanesArePackedOnTheirOwnInRunsAndLiterals) {
  std::vector<std::uint8_t> distinct(200);
  for (std::size_t k = 0; k < distinct.size(); ++k)
    distinct[k] = std::uint8_t(k);
  Bytes distinctPacked = {127};
  distinctPacked.insert(distinctPacked.end(), distinct.begin(), distinct.begin() + 128);
  distinctPacked.push_back(71);
  distinctPacked.insert(distinctPacked.end(), distinct.begin() + 128, distinct.end());
  struct Case {
    const char *what;
    std::vector<std::uint8_t> values;
    Bytes plane; // one packed plane
  };
  const std::vector<Case> cases = {
      {"the format's worked example",
       {1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5},
       {0x02, 1, 2, 2, 0x80, 3, 0x81, 4, 0x82, 5}},
      {"runs longer than 130 split",
       std::vector<std::uint8_t>(300, 7),
       {0xFF, 7, 0xFF, 7, 0x80 + 37, 7}},
      {"literals longer than 128 split", distinct, distinctPacked},
      {"two equal bytes stay literal", {9, 9, 8}, {0x02, 9, 9, 8}},
      {"a run after a literal", {1, 6, 6, 6}, {0x00, 1, 0x80, 6}},
      {"one pixel", {42}, {0x00, 42}},
  };
  for (const Case &c : cases) {
    const std::vector<std::uint32_t> pixels = greys(c.values);
    Bytes expected = {'A', 'R', 'G', 'B'};
    for (int plane = 0; plane < 4; ++plane)
      expected.insert(expected.end(), c.plane.begin(), c.plane.end());
    const Bytes data = argbData(pixels);
    EXPECT_EQ(data, expected) << c.what;
    EXPECT_EQ(unpackArgb(data, pixels.size()), pixels) << c.what;
  }
  // Planes are packed apart: a run of one value never reaches into the next plane.
  const std::vector<std::uint32_t> mixed = {0xFF102030u, 0xFF102030u, 0x80102031u};
  EXPECT_EQ(unpackArgb(argbData(mixed), mixed.size()), mixed);
}
