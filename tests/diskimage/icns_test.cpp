#include "diskimage/icns/icns.h"
#include "diskimage/io/error.h"

#include <gtest/gtest.h>

using namespace diskimage::icns;

TEST(Icns, EntriesRoundTripBehindTheFileHeader) {
  const std::vector<Entry> entries = {{"icp4", {1, 2, 3}}, {"ic10", {4}}};
  const diskimage::binary::Bytes file = write(entries);
  EXPECT_EQ(file.size(), 8u + 11u + 9u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "icns");
  EXPECT_EQ(file[7], file.size());
  EXPECT_EQ(file[8 + 7], 11); // entry length includes its header
  EXPECT_EQ(read(file), entries);
  diskimage::binary::Bytes broken = file;
  broken[8 + 7] = 3;
  EXPECT_THROW(read(broken), diskimage::Error);
}

TEST(Icns, IconsetSlotsCoverTheTenPicturesInStoreOrder) {
  std::string types;
  for (const IconsetSlot &slot : iconsetSlots())
    types += std::string(slot.type) + " ";
  EXPECT_EQ(types, "icp4 ic11 icp5 ic12 ic07 ic13 ic08 ic14 ic09 ic10 ");
}
