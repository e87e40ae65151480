#include "diskimage/dsstore/bplist.h"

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
