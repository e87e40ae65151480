#include "diskimage/dsstore/folderview.h"
#include "diskimage/dsstore/store.h"
#include "diskimage/io/error.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace diskimage::dsstore;
using diskimage::binary::Bytes;

namespace {

std::u16string name(int k) {
  // Long names: few records per page, so the tree needs two levels of internal nodes.
  const std::string text = "Item " + std::to_string(k) + std::string(100 + k % 7, 'x');
  return std::u16string(text.begin(), text.end());
}

} // namespace

TEST(DsStore, RecordsOfEveryTypeRoundTripInFileOrder) {
  Record text;
  text.name = u"b";
  text.code = "cmmt";
  text.type = Record::Type::Ustr;
  text.text = u"Grüße";
  Record date;
  date.name = u"a";
  date.code = "moDD";
  date.type = Record::Type::Dutc;
  date.number = 0x0123456789ABCDEFull;
  const std::vector<Record> records = {Record::longValue(u"Zeta", "vSrn", 1),
                                       Record::boolean(u".", "ICVO", true),
                                       Record::blob(u"alpha", "Iloc", iconLocation(-5, 300)),
                                       Record::typeCode(u".", "vstl", "icnv"),
                                       text,
                                       date};
  const std::vector<Record> back = read(write(records));
  ASSERT_EQ(back.size(), records.size());
  // Names compare ignoring case, then by code.
  const std::vector<std::u16string> names = {u".", u".", u"a", u"alpha", u"b", u"Zeta"};
  for (std::size_t k = 0; k < back.size(); ++k)
    EXPECT_EQ(back[k].name, names[k]) << k;
  EXPECT_EQ(back[0].code, "ICVO");
  EXPECT_EQ(back[1].fourCC, "icnv");
  EXPECT_EQ(back[2], date);
  EXPECT_EQ(back[3].bytes,
            (Bytes{0xFF, 0xFF, 0xFF, 0xFB, 0, 0, 1, 44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(back[4], text);
}

TEST(DsStore, ABooleanByteOtherThanOneReadsAsTrue) {
  Bytes file = write({Record::boolean(u".", "ICVO", true)});
  // The record: name length and "." in UTF-16, the code, "bool", then its one byte.
  const Bytes key = {0, 0, 0, 1, 0, '.', 'I', 'C', 'V', 'O', 'b', 'o', 'o', 'l', 1};
  const auto at = std::search(file.begin(), file.end(), key.begin(), key.end());
  ASSERT_NE(at, file.end());
  at[ptrdiff_t(key.size()) - 1] = 0x62;
  const std::vector<Record> back = read(file);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], Record::boolean(u".", "ICVO", true)); // and so writes back the same
}

TEST(DsStore, FileLayoutFollowsTheBuddyAllocator) {
  const Bytes file = write({Record::longValue(u".", "vSrn", 1)});
  // Alignment word, "Bud1", root block at 0x800 of 0x800 bytes (offset repeated).
  const Bytes head(file.begin(), file.begin() + 20);
  EXPECT_EQ(head, (Bytes{0, 0, 0, 1, 'B', 'u', 'd', '1', 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 8, 0}));
  // Header 32 bytes at 0, root 2048 at 2048, tree header 32 at 32, one 4096-byte node at 4096.
  EXPECT_EQ(file.size(), 4u + 8192u);
}

TEST(DsStore, ManyRecordsBuildAMultiLevelTreeThatReadsBackInOrder) {
  std::vector<Record> records;
  for (int k = 0; k < 3000; ++k)
    records.push_back(Record::blob(name(k), "Iloc", iconLocation(k, 2 * k)));
  const Bytes file = write(records);
  EXPECT_GT(file.size(), 150u * 4096u);
  const std::vector<Record> back = read(file);
  ASSERT_EQ(back.size(), records.size());
  for (std::size_t k = 1; k < back.size(); ++k)
    EXPECT_TRUE(recordLess(back[k - 1], back[k])) << k;
}

TEST(DsStore, MalformedFilesAreRefused) {
  const Bytes good = write({Record::longValue(u".", "vSrn", 1)});
  Bytes badMagic = good;
  badMagic[5] = 'X';
  Bytes truncated(good.begin(), good.begin() + 3000);
  for (const Bytes &bad : {badMagic, truncated, Bytes{}})
    EXPECT_THROW(read(bad), diskimage::Error);
}

TEST(DsStore, ALoopInTheTreeIsRefused) {
  std::vector<Record> records;
  for (int k = 0; k < 400; ++k)
    records.push_back(Record::blob(name(k), "Iloc", iconLocation(k, k)));
  Bytes file = write(records);
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
  };
  // Root block at 0x800: count, 0, addresses; block 1 is the tree header, whose first field
  // names the root node. Point the root node's rightmost child back at the root itself.
  const auto blockOffset = [&](std::uint32_t id) {
    return 4 + (u32(4 + 0x800 + 8 + 4 * id) & ~0x1Fu);
  };
  const std::uint32_t rootNode = u32(blockOffset(1));
  ASSERT_GT(u32(blockOffset(1) + 4), 0u); // more than one level
  const std::size_t at = blockOffset(rootNode);
  file[at] = std::uint8_t(rootNode >> 24);
  file[at + 1] = std::uint8_t(rootNode >> 16);
  file[at + 2] = std::uint8_t(rootNode >> 8);
  file[at + 3] = std::uint8_t(rootNode);
  EXPECT_THROW(read(file), diskimage::Error);
}

TEST(DsStore, MergeReplacesUpdatedRecordsAndDropsBookmarks) {
  const std::vector<Record> old = {Record::blob(u".", "pBBk", {1, 2}),
                                   Record::blob(u"App", "Iloc", iconLocation(1, 1)),
                                   Record::blob(u"Other", "Iloc", iconLocation(2, 2))};
  const std::vector<Record> merged =
      mergeRecords(old, {Record::blob(u"App", "Iloc", iconLocation(9, 9))});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].name, u"Other");
  EXPECT_EQ(merged[1].bytes, iconLocation(9, 9));
}

TEST(DsStore, FolderRecordsNameEntriesAsTheVolumeKeepsNames) {
  using diskimage::unicode::NameForm;
  FolderView view;
  view.frame = WindowFrame{200, 420, 600, 360};
  view.positions = {{"Caf\u00e9.app", 169, 170}, {"Applications", 450, 170}, {"a:b", 1, 2}};
  const struct {
    NameForm form;
    std::u16string cafe; // "Café.app" as the volume keeps it
  } cases[] = {{NameForm::decomposed, u"Cafe\u0301.app"}, {NameForm::asCreated, u"Caf\u00e9.app"}};
  for (const auto &c : cases) {
    const std::vector<Record> back = read(write(folderRecords(view, c.form)));
    std::vector<std::u16string> names;
    for (const Record &r : back)
      names.push_back(r.name + u"/" + std::u16string(r.code.begin(), r.code.end()));
    // Case-insensitively ordered: "." first, then "a/b" (the Finder's form of "a:b"), …
    EXPECT_EQ(names, (std::vector<std::u16string>{u"./bwsp", u"./icvp", u"./vSrn", u"a/b/Iloc",
                                                  u"Applications/Iloc", c.cafe + u"/Iloc"}));
  }
  // Neither form takes a name that is no UTF-8.
  view.positions = {{"bad\xFF", 1, 2}};
  EXPECT_THROW(folderRecords(view, NameForm::decomposed), diskimage::Error);
  EXPECT_THROW(folderRecords(view, NameForm::asCreated), diskimage::Error);
}

TEST(DsStore, AFolderViewReadsBackFromItsRecords) {
  constexpr auto kNames = diskimage::unicode::NameForm::decomposed;
  FolderView set;
  set.frame = WindowFrame{200, -20, 600, 360};
  set.showToolbar = false;
  set.showStatusBar = false;
  set.sidebarWidth = 180;
  set.iconView = true;
  set.iconSize = 96;
  set.textSize = 13;
  set.labelOnBottom = false;
  set.showIconPreview = false;
  set.showItemInfo = true;
  set.arrangeBy = "name";
  set.backgroundAlias = Bytes{1, 2, 3};
  set.positions = {{"App", 1, 2}};
  FolderView expected = set;
  expected.positions.clear(); // the Iloc records keep them
  const struct {
    const char *what;
    std::vector<Record> records;
    FolderView view;
  } cases[] = {
      {"every field", read(write(folderRecords(set, kNames))), expected},
      {"no records", {}, FolderView{}},
      {"records that are no property lists",
       {Record::blob(u".", "bwsp", {1, 2, 3}), Record::blob(u".", "icvp", {})},
       FolderView{}},
      {"another entry's records",
       {Record::blob(u"App", "bwsp", folderRecords(set, kNames)[0].bytes)},
       FolderView{}},
  };
  for (const auto &c : cases) {
    const FolderView view = folderView(c.records);
    EXPECT_EQ(folderRecords(view, kNames), folderRecords(c.view, kNames)) << c.what;
    EXPECT_TRUE(view.positions.empty()) << c.what;
  }
}
