// The Finder-side stand-ins with hdiutil: what osascript and SetFile leave on an attached
// volume is in the image after detach, where sleuthkit reads it.
#include "support/toolrun.h"

#include "diskimage/alias/aliasrecord.h"
#include "diskimage/dsstore/store.h"
#include "diskimage/mount/deviceregistry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Mounted {
  QString device;
  QString mountPoint;
};

Mounted attach(const QString &image) {
  const ToolRun run =
      runTool("hdiutil", {"attach", image, "-readwrite", "-noverify", "-noautoopen", "-nobrowse"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList pieces = run.out.trimmed().split('\t', Qt::SkipEmptyParts);
  if (pieces.size() < 2)
    return {};
  return {pieces.first().trimmed(), pieces.last().trimmed()};
}

diskimage::binary::Bytes bytesOf(const QByteArray &data) {
  return diskimage::binary::Bytes(data.begin(), data.end());
}

} // namespace

TEST(FinderRoundTrip, LayoutAliasAndCustomIconSurviveDetach) {
  QTemporaryDir dir;
  const QString stage = dir.filePath("stage");
  QDir().mkpath(stage + "/Demo.app/Contents");
  QDir().mkpath(stage + "/.background");
  std::ofstream((stage + "/Demo.app/Contents/Info.plist").toStdString()) << "plist";
  std::ofstream((stage + "/.background/background.tiff").toStdString()) << "MM";
  fs::create_symlink("/Applications", (stage + "/Applications").toStdString());
  const QString image = dir.filePath("temp.dmg");
  ASSERT_EQ(
      runTool("hdiutil", {"create", "-srcfolder", stage, "-volname", "Round Trip", "-fs", "HFS+",
                          "-fsargs", "-c c=64,a=16,e=16", "-format", "UDRW", "-size", "40m", image})
          .exitCode,
      0);

  const Mounted mounted = attach(image);
  ASSERT_TRUE(mounted.mountPoint.contains("/Volumes/Round Trip"));
  const QString script = dir.filePath("layout.applescript");
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "tell application \"Finder\"\n"
      "    tell disk \"Round Trip\"\n"
      "        set the bounds of container window to {100, 100, 700, 500}\n"
      "        set theViewOptions to the icon view options of container window\n"
      "        set icon size of theViewOptions to 96\n"
      "        set background picture of theViewOptions to file \".background:background.tiff\"\n"
      "        set position of item \"Demo.app\" of container window to {150, 200}\n"
      "        set position of item \"Applications\" of container window to {450, 200}\n"
      "        update without registering applications\n"
      "    end tell\n"
      "end tell\n");
  file.close();
  const ToolRun layout = runTool("osascript", {script});
  ASSERT_EQ(layout.exitCode, 0) << layout.err.toStdString();
  ASSERT_EQ(runTool("SetFile", {"-a", "C", mounted.mountPoint}).exitCode, 0);
  QFile store(mounted.mountPoint + "/.DS_Store");
  ASSERT_TRUE(store.open(QIODevice::ReadOnly));
  const QByteArray storeBytes = store.readAll();
  store.close();
  ASSERT_EQ(runTool("hdiutil", {"detach", mounted.device, "-force"}).exitCode, 0);

  // sleuthkit lists the volume; the alias names the CNIDs it gives the picture and its folder.
  const ToolRun listing = runProgram("fls", {"-f", "hfs", "-r", image});
  ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
  const auto cnidOf = [&](const QString &name) {
    const QRegularExpression line("(\\d+):\\t" + QRegularExpression::escape(name) + "$",
                                  QRegularExpression::MultilineOption);
    return listing.out.contains(line) ? line.match(listing.out).captured(1).toUInt() : 0u;
  };
  EXPECT_NE(cnidOf(".DS_Store"), 0u) << listing.out.toStdString();
  const std::vector<diskimage::dsstore::Record> records =
      diskimage::dsstore::read(bytesOf(storeBytes));
  const auto icvp = std::find_if(records.begin(), records.end(),
                                 [](const auto &r) { return r.name == u"." && r.code == "icvp"; });
  ASSERT_NE(icvp, records.end());
  // The alias sits in the plist as raw bytes; find it by its version-2 header after "H+".
  const std::string plist(icvp->bytes.begin(), icvp->bytes.end());
  const std::size_t hfs = plist.find("H+");
  ASSERT_NE(hfs, std::string::npos);
  const std::size_t start = hfs - 42;
  const std::size_t size = std::uint8_t(plist[start + 4]) << 8 | std::uint8_t(plist[start + 5]);
  const diskimage::alias::Target alias = diskimage::alias::read(diskimage::binary::Bytes(
      icvp->bytes.begin() + long(start), icvp->bytes.begin() + long(start + size)));
  EXPECT_EQ(alias.fileCnid, cnidOf("background.tiff"));
  EXPECT_EQ(alias.parentCnid, cnidOf(".background"));

  // Attached again, the volume shows the root folder's custom-icon flag from the image.
  const Mounted again = attach(image);
  {
    diskimage::mount::DeviceRegistry registry;
    const auto record = registry.find(again.device.toStdString());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->finderFlags("") & 0x0400, 0x0400);
    EXPECT_EQ(record->entries.at(".background/background.tiff").cnid, alias.fileCnid);
  }
  QFile reread(again.mountPoint + "/.DS_Store");
  ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
  EXPECT_EQ(reread.readAll(), storeBytes);
  reread.close();
  EXPECT_EQ(runTool("hdiutil", {"detach", again.device, "-force"}).exitCode, 0);
}
