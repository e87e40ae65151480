#include "diskimage/hfsplus/names.h"
#include "diskimage/io/error.h"

#include <gtest/gtest.h>

using namespace diskimage::hfsplus;

namespace {

struct OrderCase {
  const char *a;
  const char *b;
  int expected; // sign
};

int sign(int v) {
  return (v > 0) - (v < 0);
}

} // namespace

TEST(HfsNames, OrderFollowsTheCaseFoldingCompare) {
  const OrderCase cases[] = {
      {"readme", "README", 0},            // case is ignored
      {"Caf\xC3\xA9", "Cafe\xCC\x81", 0}, // both compositions are one name
      {"a.txt", "Applications", -1},      // '.' before 'p', case ignored
      {"Zebra", "apple", 1},              // not raw code-unit order
      {"ab",
       "a\xE2\x80\x8D"
       "b",
       0},                             // U+200D is ignorable
      {"\xC3\x86on", "\xC3\xA6on", 0}, // Æ folds to æ
      {"\xD0\x94", "\xD0\xB4", 0},     // Cyrillic Д / д
      {"a", "ab", -1},
      {"_x", "ax", -1},
  };
  for (const OrderCase &c : cases)
    EXPECT_EQ(sign(compareNames(catalogName(c.a), catalogName(c.b))), c.expected)
        << c.a << " vs " << c.b;
  // A real NUL sorts after every other character.
  EXPECT_GT(compareNames(std::u16string(u"a\0", 2), u"az"), 0);
}

TEST(HfsNames, CatalogFormIsDecomposedWithSlashAndColonSwapped) {
  EXPECT_EQ(catalogName("Caf\xC3\xA9"), u"Cafe\u0301");
  EXPECT_EQ(catalogName("a:b"), u"a/b");
  EXPECT_EQ(posixName(u"a/b"), "a:b");
  // U+2126 OHM SIGN lies in an excluded range and keeps its form; U+212B likewise.
  EXPECT_EQ(catalogName("\xE2\x84\xA6"), u"\u2126");
  // Hangul syllables decompose into their jamo.
  EXPECT_EQ(catalogName("\xEA\xB0\x80"), u"\u1100\u1161");

  EXPECT_NO_THROW(catalogName(std::string(255, 'x')));
  EXPECT_THROW(catalogName(std::string(256, 'x')), diskimage::Error);
  // 128 × "é" is 128 characters but 256 UTF-16 units once decomposed.
  std::string accents;
  for (int i = 0; i < 128; ++i)
    accents += "\xC3\xA9";
  EXPECT_THROW(catalogName(accents), diskimage::Error);
  EXPECT_THROW(catalogName("bad\xFF"), diskimage::Error);
}
