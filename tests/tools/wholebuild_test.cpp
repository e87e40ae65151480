// One whole build of a real project with every stand-in, read back by tools we did not write:
// 7-Zip unpacks the image, dmg2img expands it, sleuthkit reads the HFS+ volume, libtiff and
// libicns read the pictures, plistutil the Finder's window records.
#include "support/testenv.h"
#include "support/toolrun.h"

#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "diskimage/dsstore/folderview.h"
#include "diskimage/dsstore/store.h"
#include "diskimage/icns/icns.h"
#include "model/dmgproject.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

diskimage::binary::Bytes bytesOf(const QByteArray &data) {
  return diskimage::binary::Bytes(data.begin(), data.end());
}

// The HFS+ folder record of the root folder (CNID 2) in a catalog file: its Finder flags.
int rootFolderFlags(const QByteArray &catalog) {
  // Folder record (TN1150): type 1, flags, valence, folder ID 2 at offset 8, …, userInfo
  // (frRect, then frFlags at offset 56).
  for (qsizetype at = catalog.indexOf(QByteArray("\x00\x01", 2));
       at >= 0 && at + 88 < catalog.size();
       at = catalog.indexOf(QByteArray("\x00\x01", 2), at + 1)) {
    const auto byte = [&](qsizetype k) { return std::uint8_t(catalog[at + k]); };
    if (byte(8) == 0 && byte(9) == 0 && byte(10) == 0 && byte(11) == 2)
      return byte(56) << 8 | byte(57);
  }
  return -1;
}

} // namespace

TEST(WholeBuild, AProjectBecomesAnImageWithItsLayoutBackgroundAndIcon) {
  QTemporaryDir dir;
  const QString app = dir.filePath("src/Demo.app/Contents");
  QDir().mkpath(app + "/MacOS");
  QFile exe(app + "/MacOS/Demo");
  ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
  exe.write("#!/bin/sh\necho demo\n");
  exe.close();
  QFile plist(app + "/Info.plist");
  ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
  plist.write("<plist/>\n");
  plist.close();
  QImage icon(512, 512, QImage::Format_ARGB32);
  icon.fill(qRgba(30, 120, 200, 255));
  ASSERT_TRUE(icon.save(dir.filePath("icon.png")));

  DMGItem item;
  item.sourcePath = dir.filePath("src/Demo.app");
  item.displayName = "Demo.app";
  DMGProject project = DMGProject::templateProject("Velmora Demo", QList<DMGItem>{item});
  project.volumeIconPath = dir.filePath("icon.png");
  project.format = DMGFormat::compressed;
  ASSERT_EQ(project.items.size(), 2);
  ASSERT_FALSE(project.overlayImages.isEmpty());
  ASSERT_FALSE(project.textOverlays.isEmpty());

  const QString output = dir.filePath("Velmora Demo.dmg");
  QStringList log;
  DMGBuilder builder([&log](const QString &line) { log.append(line); });
  try {
    builder.build(project, QUrl::fromLocalFile(output));
  } catch (const BuildError &error) {
    FAIL() << error.message().toStdString() << "\n" << log.join("\n").toStdString();
  }
  const QString logText = log.join("\n");
  EXPECT_FALSE(logText.contains("⚠️")) << logText.toStdString();
  EXPECT_EQ(log.last(), "✅ Done: " + output);
  // The pipeline's own lines and the tool runs, in order (tool output left out).
  QStringList steps;
  static const QRegularExpression announcement(
      "^(Staging|Baking|Creating|Mounting|Applying|Setting|Detaching|Converting|✅)");
  for (const QString &line : log) {
    if (line.startsWith("$ "))
      steps << line.section(' ', 0, line.startsWith("$ hdiutil") ? 2 : 1);
    else if (announcement.match(line).hasMatch())
      steps << line.section(' ', 0, 1);
  }
  const QStringList expectedSteps = {"Staging 2",        "Baking 1",
                                     "$ sips",           "$ sips",
                                     "$ tiffutil",       "Creating read/write",
                                     "$ hdiutil create", "Mounting image…",
                                     "$ hdiutil attach", "Applying Finder",
                                     "$ osascript",      "Setting volume",
                                     "Detaching image…", "$ hdiutil detach",
                                     "Converting to",    "$ hdiutil convert",
                                     "✅ Done:"};
  EXPECT_EQ(steps.join(" | ").toStdString(), expectedSteps.join(" | ").toStdString())
      << logText.toStdString();

  // 7-Zip: the volume name, every item where it belongs, the background and the icon.
  const QString files = dir.filePath("files");
  const ToolRun unpack = runProgram("7zz", {"x", "-y", "-o" + files, output});
  ASSERT_EQ(unpack.exitCode, 0) << unpack.out.toStdString();
  const QString root = files + "/Velmora Demo";
  EXPECT_EQ(readAll(root + "/Demo.app/Contents/MacOS/Demo"), "#!/bin/sh\necho demo\n");
  EXPECT_EQ(readAll(root + "/Demo.app/Contents/Info.plist"), "<plist/>\n");
  EXPECT_TRUE(QFileInfo(root + "/Applications").isSymLink());
  EXPECT_EQ(QDir(root + "/.background").entryList(QDir::Files).join(' ').toStdString(),
            "background.tiff overlay-0.png");

  const ToolRun tiff = runProgram("tiffinfo", {root + "/.background/background.tiff"});
  EXPECT_EQ(tiff.out.count("=== TIFF directory"), 2) << tiff.out.toStdString();
  const QSize content = project.contentSize().toSize();
  EXPECT_TRUE(tiff.out.contains(
      QString("Image Width: %1 Image Length: %2").arg(content.width()).arg(content.height())));
  EXPECT_TRUE(tiff.out.contains(QString("Image Width: %1 Image Length: %2")
                                    .arg(2 * content.width())
                                    .arg(2 * content.height())));
  EXPECT_TRUE(tiff.out.contains("Resolution: 72, 72 pixels/inch"));
  EXPECT_TRUE(tiff.out.contains("Resolution: 144, 144 pixels/inch"));

  const ToolRun icns = runProgram("icns2png", {"-l", root + "/.VolumeIcon.icns"});
  EXPECT_EQ(icns.exitCode, 0) << icns.err.toStdString();
  EXPECT_EQ(diskimage::icns::read(bytesOf(readAll(root + "/.VolumeIcon.icns"))).size(), 10u);

  // The Finder's records: bounds, icon and text size, every visible item's position.
  const std::vector<diskimage::dsstore::Record> records =
      diskimage::dsstore::read(bytesOf(readAll(root + "/.DS_Store")));
  std::map<std::string, diskimage::binary::Bytes> byKey;
  for (const auto &r : records)
    byKey[std::string(r.name.begin(), r.name.end()) + "/" + r.code] = r.bytes;
  for (const DMGItem &visible : project.items)
    EXPECT_EQ(byKey[visible.displayName.toStdString() + "/Iloc"],
              diskimage::dsstore::iconLocation(std::int32_t(visible.x), std::int32_t(visible.y)))
        << visible.displayName.toStdString();
  const auto plistXml = [&](const diskimage::binary::Bytes &blob) {
    QFile in(dir.filePath("blob.plist"));
    EXPECT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
    in.write(reinterpret_cast<const char *>(blob.data()), qint64(blob.size()));
    in.close();
    ToolRun xml = runProgram("plistutil", {"-i", in.fileName(), "-o", "-"});
    return xml.out.remove('\t').remove('\n');
  };
  const int left = int(project.windowLeft), top = int(project.windowTop);
  const int width = int(project.windowWidth), height = int(project.windowHeight);
  EXPECT_TRUE(plistXml(byKey["./bwsp"])
                  .contains(QString("<string>{{%1, %2}, {%3, %4}}</string>")
                                .arg(left)
                                .arg(900 - (top + height))
                                .arg(width)
                                .arg(height)));
  const QString options = plistXml(byKey["./icvp"]);
  EXPECT_TRUE(options.contains(QString("<key>iconSize</key><real>%1").arg(int(project.iconSize))))
      << options.toStdString();
  EXPECT_TRUE(options.contains(QString("<key>textSize</key><real>%1").arg(int(project.textSize))));
  EXPECT_TRUE(options.contains("<key>backgroundType</key><integer>2</integer>"));

  // dmg2img expands the image; sleuthkit reads the link target and the catalog, where the
  // root folder carries the custom-icon flag.
  const QString raw = dir.filePath("volume.img");
  ASSERT_EQ(runProgram("dmg2img", {"-i", output, "-o", raw}).exitCode, 0);
  const ToolRun listing = runProgram("fls", {"-f", "hfs", raw});
  const QRegularExpressionMatch link =
      QRegularExpression("l/l (\\d+):\\tApplications").match(listing.out);
  ASSERT_TRUE(link.hasMatch()) << listing.out.toStdString();
  EXPECT_EQ(runProgram("icat", {"-f", "hfs", raw, link.captured(1)}).out, "/Applications");
  const QByteArray catalog = [&] {
    QProcess icat;
    icat.start("icat", {"-f", "hfs", raw, "4"});
    icat.waitForFinished(60000);
    return icat.readAllStandardOutput();
  }();
  EXPECT_EQ(rootFolderFlags(catalog) & 0x0400, 0x0400);
}
