#include "diskimage/alias/aliasrecord.h"

#include <gtest/gtest.h>

#include <map>

using namespace diskimage::alias;
using diskimage::unicode::NameForm;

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
  const diskimage::binary::Bytes record = write(t, NameForm::decomposed);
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

namespace {

// The tagged fields after the fixed part: tag → value.
std::map<int, diskimage::binary::Bytes> tags(const diskimage::binary::Bytes &record) {
  std::map<int, diskimage::binary::Bytes> out;
  for (std::size_t at = 150; at + 4 <= record.size();) {
    const int id = record[at] << 8 | record[at + 1];
    const std::size_t length = std::size_t(record[at + 2] << 8 | record[at + 3]);
    if (id == 0xFFFF)
      break;
    out[id] = diskimage::binary::Bytes(record.begin() + long(at + 4),
                                       record.begin() + long(at + 4 + length));
    at += 4 + length + length % 2;
  }
  return out;
}

std::string pascalField(const diskimage::binary::Bytes &record, std::size_t at) {
  return std::string(record.begin() + long(at + 1), record.begin() + long(at + 1 + record[at]));
}

} // namespace

TEST(Alias, MacRomanNamesAreMadeFromTheComposedName) {
  struct Case {
    const char *name;   // as the volume stores it
    const char *pascal; // the Mac Roman field
  };
  const std::vector<Case> cases = {
      {"De\u0301mo", "D\x8Emo"},                  // decomposed, as HFS+ keeps it
      {"D\u00E9mo", "D\x8Emo"},                   // composed already
      {"A\u030A\u00FC n\u0303", "\x81\x9F \x96"}, // Å ü ñ
      {"\u65E5\u672C", "??"},                     // no Mac Roman form
  };
  for (const Case &c : cases) {
    Target t;
    t.volumeName = c.name;
    t.mountPoint = std::string("/Volumes/") + c.name;
    t.fileName = c.name;
    t.parentName = c.name;
    t.volumePath = std::string("/") + c.name;
    const diskimage::binary::Bytes record = write(t, NameForm::decomposed);
    EXPECT_EQ(pascalField(record, 10), c.pascal) << c.name;
    EXPECT_EQ(pascalField(record, 50), c.pascal) << c.name;
    const auto fields = tags(record);
    const diskimage::binary::Bytes &parent = fields.at(0);
    EXPECT_EQ(std::string(parent.begin(), parent.end()), c.pascal) << c.name;
    const diskimage::binary::Bytes &carbon = fields.at(2);
    EXPECT_EQ(std::string(carbon.begin(), carbon.end()), std::string(c.pascal) + ":" + c.pascal)
        << c.name;
  }
}

TEST(Alias, BothDatesAreAlsoStoredInHighResolution) {
  Target t;
  t.volumeName = "V";
  t.volumeCreated = 3'800'000'000u;
  t.fileCreated = 3'800'000'123u;
  t.mountPoint = "/Volumes/V";
  t.fileName = "b.tiff";
  t.volumePath = "/b.tiff";
  const auto fields = tags(write(t, NameForm::decomposed));
  const auto u64 = [](const diskimage::binary::Bytes &v) {
    std::uint64_t n = 0;
    for (std::uint8_t b : v)
      n = n << 8 | b;
    return n;
  };
  ASSERT_EQ(fields.at(16).size(), 8u);
  ASSERT_EQ(fields.at(17).size(), 8u);
  // Seconds since 1904 in 16.16 fixed point.
  EXPECT_EQ(u64(fields.at(16)), std::uint64_t(t.volumeCreated) * 65536);
  EXPECT_EQ(u64(fields.at(17)), std::uint64_t(t.fileCreated) * 65536);
}

TEST(Alias, UnicodeNamesAreStoredAsTheVolumeKeepsNames) {
  Target t;
  t.volumeName = "D\u00e9mo Caf\u00e9";
  t.mountPoint = "/Volumes/D\u00e9mo Caf\u00e9";
  t.fileName = "caf\u00e9.tiff";
  t.parentName = ".background";
  t.volumePath = "/.background/caf\u00e9.tiff";
  const auto utf16 = [](const std::u16string &text) {
    diskimage::binary::Bytes out = {std::uint8_t(text.size() >> 8), std::uint8_t(text.size())};
    for (char16_t c : text) {
      out.push_back(std::uint8_t(c >> 8));
      out.push_back(std::uint8_t(c));
    }
    return out;
  };
  const struct {
    NameForm form;
    std::u16string file, volume; // tags 14 and 15
  } cases[] = {
      {NameForm::decomposed, u"cafe\u0301.tiff", u"De\u0301mo Cafe\u0301"},
      {NameForm::asCreated, u"caf\u00e9.tiff", u"D\u00e9mo Caf\u00e9"},
  };
  for (const auto &c : cases) {
    const diskimage::binary::Bytes record = write(t, c.form);
    const auto fields = tags(record);
    EXPECT_EQ(fields.at(14), utf16(c.file));
    EXPECT_EQ(fields.at(15), utf16(c.volume));
    // The Mac Roman name fields are composed either way: "D" 0x8E "mo Caf" 0x8E.
    EXPECT_EQ(pascalField(record, 10), "D\x8Emo Caf\x8E");
  }
}
