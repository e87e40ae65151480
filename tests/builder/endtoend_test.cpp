// A whole build on this host with the real tool stand-ins, checked by readers we did not
// write: 7-Zip, sleuthkit (on the raw volume from dmg2img), apfsck and fsapfsinfo (on an APFS
// one), tiffinfo, icns2png and plistutil, and by our own .icns and .DS_Store readers.
#include "support/testfiles.h"
#include "support/toolrun.h"

#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "diskimage/alias/aliasrecord.h"
#include "diskimage/apfs/containerreader.h"
#include "diskimage/dsstore/bplist.h"
#include "diskimage/dsstore/folderview.h"
#include "diskimage/dsstore/store.h"
#include "diskimage/icns/icns.h"
#include "diskimage/io/blockdevice.h"
#include "model/dmgproject.h"
#include "render/builtinarrowlibrary.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

diskimage::binary::Bytes bytesOf(const QByteArray &data) {
  return diskimage::binary::Bytes(data.begin(), data.end());
}

QByteArray be32(quint32 value) {
  const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  return QByteArray(bytes, 4);
}

quint32 readBe32(const QByteArray &bytes, qsizetype at) {
  quint32 value = 0;
  for (int i = 0; i < 4; ++i)
    value = value << 8 | quint8(bytes[at + i]);
  return value;
}

QByteArray utf16be(const QString &text) {
  QByteArray bytes;
  for (QChar c : text)
    bytes += QByteArray(1, char(c.unicode() >> 8)) + char(c.unicode() & 0xFF);
  return bytes;
}

// A .DS_Store record's key: the file name's length and UTF-16 units, then the code.
QByteArray recordKey(const QString &name, const char *code) {
  return be32(name.size()) + utf16be(name) + code;
}

// The value of a "blob" record found by its key in the file's bytes; empty when none.
QByteArray storeBlob(const QByteArray &store, const QString &name, const char *code) {
  const QByteArray key = recordKey(name, code) + "blob";
  const qsizetype at = store.indexOf(key);
  if (at < 0)
    return QByteArray();
  return store.mid(at + key.size() + 4, readBe32(store, at + key.size()));
}

// What the demo project's volume holds, path by path.
const QStringList kVolumeTree = {".DS_Store",
                                 ".VolumeIcon.icns",
                                 ".background",
                                 ".background/background.tiff",
                                 ".background/overlay-0.png",
                                 "Applications",
                                 "Demo.app",
                                 "Demo.app/Contents",
                                 "Demo.app/Contents/Info.plist",
                                 "Demo.app/Contents/MacOS",
                                 "Demo.app/Contents/MacOS/Demo",
                                 "Demo.app/Contents/Resources",
                                 "Read Me.txt"};

// The APFS build names its volume and the app with accents, typed composed, as APFS keeps them.
const QString kApfsVolume = QStringLiteral("Velmora D\u00E9mo");
const QString kApfsApp = QStringLiteral("D\u00E9mo.app");

// kVolumeTree with the app named `app`.
QStringList volumeTree(const QString &app) {
  QStringList tree = kVolumeTree;
  for (QString &path : tree)
    path.replace(QRegularExpression("^Demo\\.app"), app);
  return tree;
}

// One build of the demo project, with what the readers take from it: 7-Zip's test output and
// its extraction, and the raw volume that dmg2img expands.
struct BuiltImage {
  QTemporaryDir dir;
  DMGProject project;
  QStringList log;
  QString error; // the build's error, or a warning or error line of its log
  ToolRun tested, unpacked, expanded;

  QString path(const QString &name) const { return dir.path() + u'/' + name; }
  QString image() const { return path("Velmora Demo.dmg"); }
  QString files() const { return path("files"); }
  QString raw() const { return path("volume.raw"); }
  std::string fullLog() const { return log.join(u'\n').toStdString(); }
};

DMGProject demoProject(BuiltImage &built, FilesystemKind filesystem) {
  auto path = [&built](const QString &name) { return built.path(name); };
  writeFile(path("src/Demo.app/Contents/Info.plist"), "<plist version=\"1.0\"><dict/></plist>\n");
  writeFile(path("src/Demo.app/Contents/MacOS/Demo"), "#!/bin/sh\necho demo\n");
  QFile::setPermissions(path("src/Demo.app/Contents/MacOS/Demo"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  QDir().mkpath(path("src/Demo.app/Contents/Resources"));
  writeFile(path("src/notes.txt"), "Drag the app onto Applications.\n");
  QImage icon(512, 512, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  {
    QPainter painter(&icon);
    painter.setBrush(QColor(30, 120, 220));
    painter.drawEllipse(16, 16, 480, 480);
  }
  if (!icon.save(path("src/icon.png")))
    built.error = "cannot write the volume icon's picture";

  DMGProject project;
  const bool apfs = filesystem == FilesystemKind::apfs;
  project.volumeName = apfs ? kApfsVolume : QStringLiteral("Velmora Demo");
  project.filesystem = filesystem;
  project.format = DMGFormat::compressed;
  project.windowLeft = 100;
  project.windowTop = 80;
  project.windowWidth = 640;
  project.windowHeight = 400;
  project.iconSize = 96;
  project.textSize = 13;
  project.backgroundKind = BackgroundKind::gradient;
  project.gradientStart = CodableColor{0.2, 0.4, 0.8, 1};
  project.gradientEnd = CodableColor{0.9, 0.95, 1, 1};
  project.gradientAngle = 0;
  project.volumeIconPath = path("src/icon.png");
  auto item = [](const QString &source, const QString &name, double x, double y) {
    DMGItem item;
    item.sourcePath = source;
    item.displayName = name;
    item.x = x;
    item.y = y;
    return item;
  };
  DMGItem hidden = item(path("src/notes.txt"), "Hidden.txt", 10, 10);
  hidden.hidden = true;
  project.items = {item(path("src/Demo.app"), apfs ? kApfsApp : "Demo.app", 160, 170),
                   DMGItem::applicationsLink({480, 170}),
                   item(path("src/notes.txt"), "Read Me.txt", 320, 300), hidden};
  const QString arrowId = BuiltInArrowLibrary::all().value(0).id;
  DMGOverlayImage arrow;
  arrow.sourcePath = BuiltInArrowLibrary::filePath(arrowId).value_or(QString());
  arrow.builtInArrowID = arrowId;
  arrow.x = 250;
  arrow.y = 140;
  arrow.width = 140;
  arrow.height = 55;
  project.overlayImages = {arrow};
  DMGTextOverlay text = DMGTextOverlay::makeDefault(project.contentSize());
  text.text = QStringLiteral("Drag Demo to Applications");
  text.x = 170;
  text.y = 40;
  text.width = 300;
  text.height = 30;
  project.textOverlays = {text};
  return project;
}

// Builds the demo project on `filesystem`, then tests, unpacks and expands the image.
std::unique_ptr<BuiltImage> buildDemo(FilesystemKind filesystem) {
  auto built = std::make_unique<BuiltImage>();
  built->project = demoProject(*built, filesystem);
  if (!built->error.isEmpty())
    return built;
  DMGBuilder builder([&built](const QString &line) { built->log.append(line); },
                     [](std::chrono::milliseconds) {});
  try {
    builder.build(built->project, QUrl::fromLocalFile(built->image()));
  } catch (const BuildError &error) {
    built->error = error.message();
    return built;
  }
  for (const QString &line : built->log)
    if (line.contains(QStringLiteral("⚠️")) || line.contains(QStringLiteral("❌")))
      built->error = line;
  built->tested = runProgram("7zz", {"t", built->image()});
  built->unpacked = runProgram("7zz", {"x", "-y", "-o" + built->files(), built->image()});
  built->expanded = runProgram("dmg2img", {"-i", built->image(), "-o", built->raw()});
  return built;
}

// The sorted paths under `volume`, without alternate streams ("name:com.apple.FinderInfo").
QStringList treeUnder(const QString &volume) {
  QStringList tree;
  QDirIterator it(volume, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    tree.append(QDir(volume).relativeFilePath(it.next()));
  tree.sort();
  return tree.filter(QRegularExpression("^[^:]*$"));
}

// 7-Zip tested the image clean, with no warnings, and unpacked it.
void expectSevenZipAccepted(const BuiltImage &built) {
  const QString testedText = built.tested.out + built.tested.err;
  EXPECT_EQ(built.tested.exitCode, 0) << testedText.toStdString();
  EXPECT_TRUE(testedText.contains("Everything is Ok")) << testedText.toStdString();
  EXPECT_FALSE(testedText.contains("WARNING", Qt::CaseInsensitive)) << testedText.toStdString();
  EXPECT_EQ(built.unpacked.exitCode, 0) << built.unpacked.out.toStdString();
}

// The demo project built once for all of a suite's tests, on one file system.
template <FilesystemKind filesystem> class BuiltDemoTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { sBuilt = buildDemo(filesystem); }
  static void TearDownTestSuite() { sBuilt.reset(); }
  void SetUp() override {
    ASSERT_TRUE(sBuilt->error.isEmpty()) << sBuilt->error.toStdString() << "\n"
                                         << sBuilt->fullLog();
  }
  static const BuiltImage &built() { return *sBuilt; }

private:
  static inline std::unique_ptr<BuiltImage> sBuilt;
};

using EndToEndHfsTest = BuiltDemoTest<FilesystemKind::hfs>;
using EndToEndApfsTest = BuiltDemoTest<FilesystemKind::apfs>;

} // namespace

// The log, line for line: the builder's own lines and the tool command lines.
TEST_F(EndToEndHfsTest, LogNamesEveryStepAndToolRun) {
  const QStringList &log = built().log;
  const QString image = built().image();
  const QString create = log.filter(QRegularExpression("^\\$ hdiutil create ")).value(0);
  const QString buildDir = QRegularExpression("-srcfolder (.*/velmora-build-[0-9A-F-]{36})/stage ")
                               .match(create)
                               .captured(1);
  ASSERT_FALSE(buildDir.isEmpty()) << built().fullLog();
  const QString stage = buildDir + "/stage";
  const QString background = stage + "/.background/";
  const QString script = log.filter(QRegularExpression("^\\$ osascript ")).value(0).mid(12);
  const QString device =
      log.filter(QRegularExpression("^\\$ hdiutil detach ")).value(0).section(u' ', 3, 3);
  const QStringList expected = {
      "Staging 4 item(s)…",
      "Baking 1 overlay(s) into background…",
      "$ sips -s dpiWidth 72 -s dpiHeight 72 " + background + "background.png",
      "$ sips -s dpiWidth 144 -s dpiHeight 144 " + background + "background@2x.png",
      "$ tiffutil -cathidpicheck " + background + "background.png " + background +
          "background@2x.png -out " + background + "background.tiff",
      "Creating read/write image (32 MB)…",
      "$ hdiutil create -srcfolder " + stage +
          " -volname Velmora Demo -fs HFS+ -fsargs -c c=64,a=16,e=16 -format UDRW -size 32m " +
          buildDir + "/temp.dmg",
      "Mounting image…",
      "$ hdiutil attach " + buildDir + "/temp.dmg -readwrite -noverify -noautoopen -nobrowse",
      "Applying Finder layout…",
      "$ osascript " + script,
      "Setting volume icon…",
      "Detaching image…",
      "$ hdiutil detach " + device + " -force",
      "Converting to Compressed (zlib · UDZO)…",
      "$ hdiutil convert " + buildDir + "/temp.dmg -format UDZO -o " + image +
          " -imagekey zlib-level=9",
      "✅ Done: " + image,
  };
  QStringList ours;
  for (const QString &line : log) {
    if (line.startsWith(QLatin1String("$ ")) || expected.contains(line))
      ours.append(line);
  }
  EXPECT_EQ(ours, expected) << built().fullLog();
  EXPECT_EQ(log.last(), "✅ Done: " + image);
  EXPECT_TRUE(device.startsWith(QLatin1String("/dev/disk"))) << built().fullLog();
  EXPECT_FALSE(QFile::exists(buildDir));
}

// 7-Zip: the image tests clean and holds every item under the volume name.
TEST_F(EndToEndHfsTest, SevenZipTestsItCleanAndUnpacksEveryItem) {
  expectSevenZipAccepted(built());
  const QString volume = built().files() + "/Velmora Demo";
  // With the file system's two private folders, as 7-Zip shows them on a Mac-made volume.
  QStringList tree =
      kVolumeTree + QStringList{"[HFS+ Private Data]", ".HFS+ Private Directory Data\r"};
  tree.sort();
  EXPECT_EQ(treeUnder(volume), tree);
  EXPECT_EQ(readFile(volume + "/Read Me.txt"), "Drag the app onto Applications.\n");
  EXPECT_EQ(readFile(volume + "/Demo.app/Contents/MacOS/Demo"), "#!/bin/sh\necho demo\n");
  EXPECT_EQ(readFile(volume + "/Demo.app/Contents/Info.plist"),
            "<plist version=\"1.0\"><dict/></plist>\n");
  EXPECT_TRUE(QFileInfo(volume + "/Applications").isSymLink());
  EXPECT_EQ(QDir(volume + "/.background").entryList(QDir::Files).join(' ').toStdString(),
            "background.tiff overlay-0.png");
}

// sleuthkit on the raw volume: its name, the link's target, the program's mode, the root
// folder's custom-icon flag.
TEST_F(EndToEndHfsTest, SleuthkitReadsTheVolumeFromItsCatalog) {
  ASSERT_EQ(built().expanded.exitCode, 0) << built().expanded.err.toStdString();
  const QString raw = built().raw();
  EXPECT_TRUE(runProgram("fsstat", {raw}).out.contains("Volume Name: Velmora Demo"));
  const QString listing = runProgram("fls", {"-r", "-p", raw}).out;
  auto inode = [&listing](const QString &name) {
    return QRegularExpression("(\\d+):\\t" + QRegularExpression::escape(name) + "\\n")
        .match(listing)
        .captured(1);
  };
  ASSERT_FALSE(inode("Applications").isEmpty()) << listing.toStdString();
  EXPECT_TRUE(runProgram("istat", {raw, inode("Applications")})
                  .out.contains("Symbolic link to:\t/Applications"));
  EXPECT_EQ(runProgram("icat", {"-f", "hfs", raw, inode("Applications")}).out, "/Applications");
  EXPECT_TRUE(runProgram("istat", {raw, inode("Demo.app/Contents/MacOS/Demo")})
                  .out.contains("Mode:\trrwxr-xr-x"));
  EXPECT_TRUE(inode("Hidden.txt").isEmpty());

  // The root folder's custom-icon flag, read from the catalog that icat extracts: the folder
  // record after the key (parent 1, volume name), Finder flags 56 bytes into it.
  const QByteArray catalog = [&] {
    QProcess icat;
    icat.start("icat", {raw, "4"});
    icat.waitForFinished(60000);
    return icat.readAllStandardOutput();
  }();
  const QByteArray rootKey = QByteArray::fromHex("001e00000001000c") + utf16be("Velmora Demo");
  const qsizetype root = catalog.indexOf(rootKey);
  ASSERT_GE(root, 0);
  const qsizetype record = root + rootKey.size();
  EXPECT_EQ(quint8(catalog[record + 1]), 1); // a folder record
  EXPECT_EQ(readBe32(catalog, record + 8), 2u);
  EXPECT_EQ(quint8(catalog[record + 56]) & 0x04, 0x04);
}

// tiffinfo: the background's two resolutions.
TEST_F(EndToEndHfsTest, TiffinfoReadsBothResolutionsOfTheBackground) {
  const QString tiff =
      runProgram("tiffinfo", {built().files() + "/Velmora Demo/.background/background.tiff"}).out;
  EXPECT_EQ(tiff.count("TIFF Directory"), 2) << tiff.toStdString();
  EXPECT_EQ(tiff.count("=== TIFF directory"), 2) << tiff.toStdString();
  EXPECT_EQ(built().project.contentSize().toSize(), QSize(640, 372));
  const QRegularExpression sizes("Image Width: (\\d+) Image Length: (\\d+)");
  const QRegularExpression dpi("Resolution: (\\d+), (\\d+) pixels/inch");
  QStringList found;
  for (auto m = sizes.globalMatch(tiff); m.hasNext();) {
    const auto match = m.next();
    found << match.captured(1) + "x" + match.captured(2);
  }
  for (auto m = dpi.globalMatch(tiff); m.hasNext();)
    found << m.next().captured(1) + "dpi";
  EXPECT_EQ(found, QStringList({"640x372", "1280x744", "72dpi", "144dpi"}));
}

// The volume icon: a table of contents, then the ten pictures, 16 and 32 pixels at 1x as
// ARGB data and the others as PNG; our own reader decodes all ten.
TEST_F(EndToEndHfsTest, VolumeIconHoldsATableOfContentsAndTenPictures) {
  const QByteArray icns = readFile(built().files() + "/Velmora Demo/.VolumeIcon.icns");
  ASSERT_GE(icns.size(), 8);
  EXPECT_EQ(icns.left(4), "icns");
  EXPECT_EQ(readBe32(icns, 4), quint32(icns.size()));
  QStringList types;
  for (qsizetype at = 8; at + 8 <= icns.size(); at += readBe32(icns, at + 4)) {
    const QString type = QString::fromLatin1(icns.mid(at, 4));
    types << type;
    if (type != "TOC ") {
      EXPECT_EQ(icns.mid(at + 8, 4), type == "ic04" || type == "ic05" ? "ARGB" : "\x89PNG")
          << type.toStdString();
    }
    if (readBe32(icns, at + 4) < 8)
      break;
  }
  EXPECT_EQ(types, QStringList({"TOC ", "ic04", "ic11", "ic05", "ic12", "ic07", "ic13", "ic08",
                                "ic14", "ic09", "ic10"}));
  EXPECT_EQ(diskimage::icns::read(bytesOf(icns)).size(), 10u);
}

TEST_F(EndToEndHfsTest, Icns2pngListsTheVolumeIcon) {
  const ToolRun icnsList =
      runProgram("icns2png", {"-l", built().files() + "/Velmora Demo/.VolumeIcon.icns"});
  EXPECT_EQ(icnsList.exitCode, 0) << icnsList.err.toStdString();
  EXPECT_TRUE(icnsList.out.contains("'ic08' 256x256 32-bit icon"));
}

// .DS_Store: the window and icon view records, decoded by plistutil.
TEST_F(EndToEndHfsTest, PlistutilDecodesTheWindowRecords) {
  const QByteArray store = readFile(built().files() + "/Velmora Demo/.DS_Store");
  auto plist = [&](const char *code) {
    const QString file = built().path(code);
    writeFile(file, storeBlob(store, ".", code));
    return runProgram("plistutil", {"-i", file, "-o", "-"}).out;
  };
  EXPECT_TRUE(plist("bwsp").contains("<key>WindowBounds</key>\n\t<string>{{100, 420}, {640, "
                                     "400}}</string>"));
  const QString view = plist("icvp");
  EXPECT_TRUE(view.contains("<key>iconSize</key>\n\t<real>96</real>")) << view.toStdString();
  EXPECT_TRUE(view.contains("<key>textSize</key>\n\t<real>13</real>")) << view.toStdString();
  EXPECT_TRUE(view.contains("<key>backgroundType</key>\n\t<integer>2</integer>"));
  EXPECT_TRUE(view.contains("<key>backgroundImageAlias</key>"));
}

// .DS_Store: one position per visible item, found by its key in the file's bytes and by our
// own reader, and no background bookmark.
TEST_F(EndToEndHfsTest, StoreHoldsOnePositionPerVisibleItem) {
  const QByteArray store = readFile(built().files() + "/Velmora Demo/.DS_Store");
  const QList<std::tuple<QString, quint32, quint32>> positions = {
      {"Demo.app", 160, 170}, {"Applications", 480, 170}, {"Read Me.txt", 320, 300}};
  for (const auto &[name, x, y] : positions) {
    const QByteArray location = storeBlob(store, name, "Iloc");
    ASSERT_EQ(location.size(), 16) << name.toStdString();
    EXPECT_EQ(readBe32(location, 0), x) << name.toStdString();
    EXPECT_EQ(readBe32(location, 4), y) << name.toStdString();
  }
  EXPECT_TRUE(storeBlob(store, "Hidden.txt", "Iloc").isEmpty());
  std::map<std::string, diskimage::binary::Bytes> byKey;
  for (const auto &r : diskimage::dsstore::read(bytesOf(store)))
    byKey[std::string(r.name.begin(), r.name.end()) + "/" + r.code] = r.bytes;
  for (const auto &[name, x, y] : positions)
    EXPECT_EQ(byKey[name.toStdString() + "/Iloc"],
              diskimage::dsstore::iconLocation(std::int32_t(x), std::int32_t(y)))
        << name.toStdString();
  EXPECT_FALSE(store.contains("pBBk"));
}

// 7-Zip: the image tests clean and holds every item, at the top of the APFS volume.
TEST_F(EndToEndApfsTest, SevenZipTestsItCleanAndUnpacksEveryItem) {
  EXPECT_EQ(built().log.filter(QRegularExpression("^\\$ hdiutil create .* -fs APFS ")).size(), 1)
      << built().fullLog();
  EXPECT_EQ(built().log.last(), "✅ Done: " + built().image());
  expectSevenZipAccepted(built());
  const QString files = built().files();
  EXPECT_EQ(treeUnder(files), volumeTree(kApfsApp));
  EXPECT_EQ(readFile(files + "/" + kApfsApp + "/Contents/MacOS/Demo"), "#!/bin/sh\necho demo\n");
  EXPECT_TRUE(QFileInfo(files + "/" + kApfsApp + "/Contents/MacOS/Demo").isExecutable());
}

// apfsck finds nothing wrong in the expanded container.
TEST_F(EndToEndApfsTest, ApfsckFindsNothingWrong) {
  ASSERT_EQ(built().expanded.exitCode, 0) << built().expanded.err.toStdString();
  const ToolRun check = runProgram("apfsck", {"-cuw", built().raw()});
  EXPECT_EQ(check.exitCode, 0) << (check.out + check.err).toStdString();
  EXPECT_EQ(check.out + check.err, "");
}

// fsapfsinfo lists the same tree, the accented names as they were typed.
TEST_F(EndToEndApfsTest, FsapfsinfoListsEveryItem) {
  ASSERT_EQ(built().expanded.exitCode, 0) << built().expanded.err.toStdString();
  const ToolRun info = runProgram("fsapfsinfo", {"-H", built().raw()});
  QStringList listed;
  for (const QString &line : info.out.split(u'\n'))
    if (line.startsWith(QLatin1String("/{")) && line.indexOf(QLatin1String("}/")) + 2 < line.size())
      listed.append(line.mid(line.indexOf(QLatin1String("}/")) + 2));
  listed.sort();
  EXPECT_EQ(listed, volumeTree(kApfsApp)) << info.out.toStdString();
}

// The root folder carries the custom-icon flag, and the background alias names the picture
// by the inode number it has in the image, with the dates fsapfsinfo reads.
TEST_F(EndToEndApfsTest, BackgroundAliasNamesThePictureAsTheVolumeHoldsIt) {
  ASSERT_EQ(built().expanded.exitCode, 0) << built().expanded.err.toStdString();
  const QString raw = built().raw();
  auto device = diskimage::FileDevice::openRead(raw.toStdString());
  const diskimage::apfs::ContainerReader volume(*device, 0);
  const auto root = volume.tree();
  EXPECT_EQ(root.finderFlags & 0x0400, 0x0400);
  uint32_t tiffId = 0;
  for (const auto &entry : root.children)
    if (entry.name == ".background")
      for (const auto &picture : entry.children)
        if (picture.name == "background.tiff")
          tiffId = picture.cnid;
  ASSERT_NE(tiffId, 0u);
  const ToolRun entry = runProgram("fsapfsinfo", {"-E", QString::number(tiffId), raw});
  EXPECT_TRUE(entry.out.contains("Name\t\t\t: background.tiff")) << entry.out.toStdString();
  diskimage::binary::Bytes aliasBytes;
  for (const auto &r : diskimage::dsstore::read(bytesOf(readFile(built().files() + "/.DS_Store"))))
    if (r.name == u"." && r.code == "icvp")
      for (const auto &e : diskimage::bplist::read(r.bytes).entries)
        if (e.key == "backgroundImageAlias")
          aliasBytes = e.value.dataValue;
  ASSERT_FALSE(aliasBytes.empty());
  const diskimage::alias::Target target = diskimage::alias::read(aliasBytes);
  EXPECT_EQ(target.fileCnid, tiffId);
  EXPECT_EQ(target.volumeName, kApfsVolume.toStdString()); // as the volume keeps it
  EXPECT_EQ(target.volumePath, "/.background/background.tiff");
  // Its dates (seconds since 1904, GMT): the root folder's and the picture's creation dates,
  // the picture's as fsapfsinfo reads it.
  EXPECT_EQ(target.volumeCreated, root.createDate);
  const QString created =
      QRegularExpression("Creation time\\s*: (\\S+)\\.").match(entry.out).captured(1);
  QDateTime pictureCreated = QDateTime::fromString(created, Qt::ISODate);
  ASSERT_TRUE(pictureCreated.isValid()) << entry.out.toStdString();
  pictureCreated.setTimeZone(QTimeZone::utc());
  const QDateTime hfsEpoch(QDate(1904, 1, 1), QTime(0, 0), QTimeZone::utc());
  EXPECT_EQ(qint64(target.fileCreated), hfsEpoch.secsTo(pictureCreated.toUTC()));
}

// sleuthkit finds the app named as it was typed, and the .DS_Store keys its position by that
// name, not by the decomposed one an HFS+ volume would hold.
TEST_F(EndToEndApfsTest, StoreNamesTheAppAsTheVolumeStoresIt) {
  ASSERT_EQ(built().expanded.exitCode, 0) << built().expanded.err.toStdString();
  const QString pool = runProgram("pstat", {built().raw()}).out;
  const QString volumeBlock =
      QRegularExpression("APSB Block Number: (\\d+)").match(pool).captured(1);
  ASSERT_FALSE(volumeBlock.isEmpty()) << pool.toStdString();
  const QString listing = runProgram("fls", {"-P", "apfs", "-B", volumeBlock, built().raw()}).out;
  EXPECT_TRUE(listing.contains(":\t" + kApfsApp + "\n")) << listing.toStdString();

  const QByteArray store = readFile(built().files() + "/.DS_Store");
  const QByteArray location = storeBlob(store, kApfsApp, "Iloc");
  ASSERT_EQ(location.size(), 16);
  EXPECT_EQ(readBe32(location, 0), 160u);
  EXPECT_TRUE(
      storeBlob(store, kApfsApp.normalized(QString::NormalizationForm_D), "Iloc").isEmpty());
}
