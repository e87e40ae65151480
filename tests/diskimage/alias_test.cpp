#include "diskimage/alias/aliasrecord.h"

#include <gtest/gtest.h>

using namespace diskimage::alias;

TEST(Alias, BackgroundAliasHasTheFixedLayoutAndRoundTrips) {
  Target t;
  t.volumeName = "Café App";
  t.volumeCreated = 3'800'000'000u;
  t.mountPoint = "/Volumes/Café App";
  t.fileName = "background.tiff";
  t.fileCnid = 21;
  t.fileCreated = 3'800'000'100u;
  t.parentName = ".background";
  t.parentCnid = 20;
  t.folderCnids = {20};
  t.volumePath = "/.background/background.tiff";
  const diskimage::binary::Bytes record = write(t);
  diskimage::alias::Target decomposed = t;
  decomposed.volumeName = "Cafe\u0301 App";
  EXPECT_EQ(read(record), decomposed);

  const auto u16 = [&](std::size_t at) { return record[at] << 8 | record[at + 1]; };
  const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) << 16 | u16(at + 2); };
  EXPECT_EQ(std::size_t(u16(4)), record.size());
  EXPECT_EQ(u16(6), 2);
  // Volume name as a Pascal string in Mac Roman: "Caf" + 0x8E + " App".
  EXPECT_EQ(record[10], 8);
  EXPECT_EQ(record[14], 0x8E);
  EXPECT_EQ(u32(38), t.volumeCreated);
  EXPECT_EQ(record[42], 'H');
  EXPECT_EQ(record[43], '+');
  EXPECT_EQ(u16(44), 5);
  EXPECT_EQ(u32(46), 20u);
  EXPECT_EQ(record[50], 15);
  EXPECT_EQ(u32(114), 21u);
  EXPECT_EQ(u32(118), t.fileCreated);
  // The tagged fields begin after the 150-byte fixed part with the parent's name.
  EXPECT_EQ(u16(150), 0);
  EXPECT_EQ(u16(152), 11);
  // Ends with tag -1 of length 0.
  EXPECT_EQ(u32(record.size() - 4), 0xFFFF0000u);
}
