#include "diskimage/dsstore/bplist.h"
#include "diskimage/io/error.h"

#include "support/toolrun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using diskimage::bplist::Value;

namespace {

// The XML form of a binary property list, as plistutil (libplist) reads it.
QString plistAsXml(const diskimage::binary::Bytes &plist) {
  QTemporaryDir dir;
  const QString in = dir.filePath("in.plist"), out = dir.filePath("out.xml");
  QFile file(in);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char *>(plist.data()), qint64(plist.size()));
  file.close();
  const ToolRun run = runProgram("plistutil", {"-i", in, "-o", out});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  QFile xml(out);
  EXPECT_TRUE(xml.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(xml.readAll());
  return text.remove('\t').remove('\n');
}

} // namespace

TEST(BinaryPlist, EveryKindReadsBackInAnIndependentReader) {
  std::vector<diskimage::bplist::Entry> many;
  for (int k = 0; k < 20; ++k)
    many.push_back({"k" + std::to_string(k), Value::integer(k)});
  const Value root = Value::dictionary({
      {"WindowBounds", Value::string("{{200, 420}, {600, 360}}")},
      {"ShowToolbar", Value::boolean(false)},
      {"iconSize", Value::real(80)},
      {"big", Value::integer(5'000'000'000)},
      {"negative", Value::integer(-3)},
      {"name", Value::string("Grüße aus der App, lang genug")},
      {"alias", Value::data({0, 1, 2, 3})},
      {"many", Value::dictionary(many)},
  });
  const QString xml = plistAsXml(diskimage::bplist::write(root));
  for (const char *expected :
       {"<key>WindowBounds</key><string>{{200, 420}, {600, 360}}</string>",
        "<key>ShowToolbar</key><false/>", "<key>iconSize</key><real>80",
        "<key>big</key><integer>5000000000</integer>", "<key>negative</key><integer>-3</integer>",
        "<key>name</key><string>Grüße aus der App, lang genug</string>",
        "<key>alias</key><data>AAECAw==</data>", "<key>k19</key><integer>19</integer>"})
    EXPECT_TRUE(xml.contains(QString::fromUtf8(expected))) << expected << "\n" << xml.toStdString();
}

namespace {

// A binary property list made by plistutil (libplist) from XML.
diskimage::binary::Bytes plistFromXml(const QString &body) {
  QTemporaryDir dir;
  const QString in = dir.filePath("in.xml"), out = dir.filePath("out.plist");
  QFile file(in);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body.toUtf8() +
             "</plist>");
  file.close();
  const ToolRun run = runProgram("plistutil", {"-i", in, "-o", out, "-f", "bin"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  QFile plist(out);
  EXPECT_TRUE(plist.open(QIODevice::ReadOnly));
  const QByteArray bytes = plist.readAll();
  return diskimage::binary::Bytes(bytes.begin(), bytes.end());
}

const Value *lookup(const Value &dictionary, const std::string &key) {
  for (const diskimage::bplist::Entry &e : dictionary.entries)
    if (e.key == key)
      return &e.value;
  return nullptr;
}

} // namespace

TEST(BinaryPlist, ReadsWhatAnIndependentWriterMakes) {
  QString longKeys;
  for (int k = 0; k < 20; ++k)
    longKeys += QString("<key>k%1</key><integer>%1</integer>").arg(k);
  const Value root = diskimage::bplist::read(
      plistFromXml("<dict><key>WindowBounds</key><string>{{200, 420}, {600, 360}}</string>"
                   "<key>ShowToolbar</key><false/><key>ShowSidebar</key><true/>"
                   "<key>iconSize</key><real>80.5</real><key>big</key><integer>5000000000</integer>"
                   "<key>negative</key><integer>-3</integer>"
                   "<key>name</key><string>Démo ☃ and a text longer than fifteen</string>"
                   "<key>alias</key><data>AAECAwQFBgcICQoLDA0ODxAREhM=</data>"
                   "<key>list</key><array><integer>1</integer></array>"
                   "<key>when</key><date>2026-01-01T00:00:00Z</date>"
                   "<key>nested</key><dict>" +
                   longKeys + "</dict></dict>"));
  ASSERT_EQ(root.kind, Value::Kind::Dictionary);
  EXPECT_EQ(lookup(root, "WindowBounds")->stringValue, "{{200, 420}, {600, 360}}");
  EXPECT_FALSE(lookup(root, "ShowToolbar")->booleanValue);
  EXPECT_TRUE(lookup(root, "ShowSidebar")->booleanValue);
  EXPECT_EQ(lookup(root, "iconSize")->realValue, 80.5);
  EXPECT_EQ(lookup(root, "big")->integerValue, 5'000'000'000);
  EXPECT_EQ(lookup(root, "negative")->integerValue, -3);
  EXPECT_EQ(lookup(root, "name")->stringValue, "Démo ☃ and a text longer than fifteen");
  diskimage::binary::Bytes twenty(20);
  for (std::size_t k = 0; k < twenty.size(); ++k)
    twenty[k] = std::uint8_t(k);
  EXPECT_EQ(lookup(root, "alias")->dataValue, twenty);
  // Kinds the Finder's records do not use are left out.
  EXPECT_FALSE(lookup(root, "list"));
  EXPECT_FALSE(lookup(root, "when"));
  const Value *nested = lookup(root, "nested");
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->entries.size(), 20u);
  EXPECT_EQ(lookup(*nested, "k19")->integerValue, 19);
}

TEST(BinaryPlist, MalformedListsAreRefused) {
  const diskimage::binary::Bytes good =
      diskimage::bplist::write(Value::dictionary({{"a", Value::integer(1)}}));
  ASSERT_EQ(diskimage::bplist::read(good).entries.size(), 1u);
  struct Case {
    const char *what;
    diskimage::binary::Bytes bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"no signature", diskimage::binary::Bytes(good.size(), 0)},
      {"cut short", diskimage::binary::Bytes(good.begin(), good.end() - 1)},
  };
  diskimage::binary::Bytes badTop = good;
  badTop[badTop.size() - 9] = 0x40; // top object beyond the count
  cases.push_back({"top object out of range", badTop});
  diskimage::binary::Bytes badOffset = good;
  badOffset[badOffset.size() - 1] = 0xF0; // offset table past the trailer
  cases.push_back({"offset table out of range", badOffset});
  const Value notDict = Value::integer(1);
  cases.push_back({"root is no dictionary", diskimage::bplist::write(notDict)});
  for (const Case &c : cases)
    EXPECT_THROW(diskimage::bplist::read(c.bytes), diskimage::Error) << c.what;
}
