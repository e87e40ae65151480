// Builds with the real tool stand-ins that must leave the user's files alone: the folders and
// files items point at, and the image already at the output path.
#include "leftovers.h"
#include "realtools.h"
#include "support/testfiles.h"
#include "support/toolrun.h"

#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "builder/hosttools.h"
#include "builder/stagefiles.h"
#include "builder/tooloutput.h"
#include "diskimage/dsstore/folderview.h"
#include "diskimage/dsstore/store.h"
#include "model/dmgproject.h"
#include "render/overlayimagecache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <unistd.h>

#include <sys/mount.h>

namespace {

// Every entry under folder with its bytes (or link target): equal snapshots mean the tree was
// not touched.
std::map<QString, QByteArray> snapshot(const QString &folder) {
  std::map<QString, QByteArray> entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    const QString name = QDir(folder).relativeFilePath(info.filePath());
    entries[name] = info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8()
                    : info.isDir()   ? QByteArray("folder")
                                     : readFile(info.filePath());
  }
  return entries;
}

QStringList entriesOf(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

DMGItem item(const QString &source, const QString &name) {
  DMGItem item;
  item.sourcePath = source;
  item.displayName = name;
  return item;
}

DMGItem link(const QString &target, const QString &name) {
  DMGItem item;
  item.displayName = name;
  item.symlinkTarget = target;
  return item;
}

class BuildSafetyTest : public ::testing::Test {
protected:
  void SetUp() override {
    mOldTemp = qgetenv("TMPDIR");
    useTempFolder(mTemp.path());
  }
  void TearDown() override {
    qputenv("TMPDIR", mOldTemp);
    HostTools::setToolFolder({});
    // However a build ended, it leaves no build folder and no mounted volume.
    EXPECT_EQ(Leftovers::buildFolders(mTempFolder), QStringList());
    EXPECT_EQ(Leftovers::devices(), QStringList());
    EXPECT_TRUE(entriesOf(HostTools::volumesFolder()).isEmpty())
        << entriesOf(HostTools::volumesFolder()).join(u' ').toStdString();
  }

  void useTempFolder(const QString &folder) {
    mTempFolder = folder;
    qputenv("TMPDIR", folder.toLocal8Bit());
  }

  QString path(const QString &name) const { return mDir.path() + u'/' + name; }
  QString output() const { return path(QStringLiteral("out/Out.dmg")); }

  DMGProject project() {
    writeFile(path("src/Demo.app/Contents/Info.plist"), "<plist/>\n");
    DMGProject project;
    project.volumeName = QStringLiteral("Safe Build");
    project.format = DMGFormat::compressed;
    project.windowWidth = 320;
    project.windowHeight = 228;
    project.items = {item(path("src/Demo.app"), "Demo.app"), DMGItem::applicationsLink({200, 90})};
    QDir().mkpath(path("out"));
    return project;
  }

  // The build's error message, or none when it succeeded.
  std::optional<QString> build(const DMGProject &project, const QString &target = {}) {
    mLog.clear();
    DMGBuilder builder([this](const QString &line) { mLog.append(line); },
                       [](std::chrono::milliseconds) {});
    try {
      builder.build(project, QUrl::fromLocalFile(target.isEmpty() ? output() : target));
    } catch (const BuildError &error) {
      return error.message();
    }
    return std::nullopt;
  }

  QString fullLog() const { return mLog.join(u'\n'); }

  // The build folder named in the log's create line.
  QString buildFolderInLog() const {
    return QRegularExpression("-srcfolder (.*/velmora-build-[0-9A-F-]{36})/stage ")
        .match(mLog.filter("$ hdiutil create ").value(0))
        .captured(1);
  }

  QTemporaryDir mDir;
  QTemporaryDir mTemp;
  QString mTempFolder;
  QByteArray mOldTemp;
  QStringList mLog;
};

} // namespace

TEST_F(BuildSafetyTest, ItemsNamedLikeTheBuildsOwnFilesLeaveTheirTargetsAlone) {
  writeFile(path("user/pictures/background.png"), "the user's png");
  writeFile(path("user/pictures/background.tiff"), "the user's tiff");
  writeFile(path("user/terms.txt"), "the user's terms");
  const std::map<QString, QByteArray> before = snapshot(path("user"));
  const struct {
    const char *name;
    DMGItem item;
  } cases[] = {
      {".background", link(path("user/pictures"), ".background")},
      {"LICENSE.txt", link(path("user/terms.txt"), "LICENSE.txt")},
      {"LICENSE.txt", item(path("user/terms.txt"), "License.txt")},
  };
  for (const auto &c : cases) {
    DMGProject project = this->project();
    project.licenseEnabled = true;
    project.licenseText = QStringLiteral("Licence text");
    project.items.append(c.item);
    const std::optional<QString> error = build(project);
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_TRUE(error->startsWith("Invalid item name “" + c.item.displayName + "”"))
        << error->toStdString();
    EXPECT_TRUE(error->contains(QStringLiteral("its own “%1”").arg(c.name)))
        << error->toStdString();
    EXPECT_TRUE(mLog.isEmpty()) << fullLog().toStdString();
    EXPECT_EQ(snapshot(path("user")), before) << c.name;
  }
}

TEST_F(BuildSafetyTest, FailedBuildsKeepThePreviousImage) {
  writeFile(output(), "the previous image, signed");
  const struct {
    const char *name;
    std::function<void(DMGProject &)> configure;
    const char *message;
  } cases[] = {
      {"no password", [](DMGProject &p) { p.encryption = ImageEncryption::aes256; },
       "Encryption is enabled but no password was set (Volume tab)."},
      // The image tool would read the password only up to the NUL.
      {"NUL in the password",
       [](DMGProject &p) {
         p.encryption = ImageEncryption::aes256;
         p.encryptionPassword = QString("ab") + QChar(0) + "cd";
       },
       "The encryption password must not contain a NUL character (Volume tab)."},
      // The image is converted; then the signing tool fails.
      {"signing fails",
       [](DMGProject &p) {
         p.signingMode = SigningMode::sign;
         p.codeSignIdentity = QStringLiteral("Developer ID Application: Example");
       },
       "codesign failed:\n"},
  };
  for (const auto &c : cases) {
    DMGProject project = this->project();
    c.configure(project);
    const std::optional<QString> error = build(project);
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_TRUE(error->startsWith(QLatin1String(c.message))) << error->toStdString();
    EXPECT_EQ(readFile(output()), "the previous image, signed") << c.name;
    EXPECT_EQ(entriesOf(path("out")), QStringList{"Out.dmg"}) << c.name;
    if (std::strcmp(c.name, "signing fails") != 0) {
      EXPECT_TRUE(mLog.isEmpty()) << c.name << fullLog().toStdString();
    }
  }
  // The signing case really got as far as converting.
  EXPECT_TRUE(mLog.filter(QRegularExpression("^\\$ hdiutil convert ")).size() == 1)
      << fullLog().toStdString();
}

TEST_F(BuildSafetyTest, PlainBuildReplacesThePreviousImage) {
  writeFile(output(), "the previous image");
  ASSERT_EQ(build(project()), std::nullopt) << fullLog().toStdString();
  EXPECT_EQ(mLog.last(), "✅ Done: " + output());
  EXPECT_EQ(entriesOf(path("out")), QStringList{"Out.dmg"});
  const ToolRun tested = runProgram("7zz", {"t", output()});
  EXPECT_EQ(tested.exitCode, 0) << (tested.out + tested.err).toStdString();
  EXPECT_TRUE(tested.out.contains("Everything is Ok")) << tested.out.toStdString();
}

// Two attached volumes whose names differ only by a trailing space: each attach names its
// own mount point.
TEST_F(BuildSafetyTest, AttachOutputNamesTheVolumeItAttached) {
  writeFile(path("a/file.txt"), "a");
  QStringList devices;
  QList<Mount> mounts;
  for (const QString &name : {QStringLiteral("My App"), QStringLiteral("My App ")}) {
    const QString image = path(QString::number(mounts.size()) + ".dmg");
    const ToolRun created = runTool(
        "hdiutil", {"create", "-srcfolder", path("a"), "-volname", name, "-format", "UDRW", image});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    const ToolRun attached = runTool(
        "hdiutil", {"attach", image, "-readwrite", "-noverify", "-noautoopen", "-nobrowse"});
    ASSERT_EQ(attached.exitCode, 0) << attached.err.toStdString();
    const std::optional<Mount> mount =
        ToolOutput::parseAttach(attached.out, HostTools::volumesFolder());
    ASSERT_TRUE(mount) << attached.out.toStdString();
    mounts.append(*mount);
  }
  EXPECT_EQ(mounts[0].mountPoint, HostTools::volumesFolder() + "My App");
  EXPECT_EQ(mounts[1].mountPoint, HostTools::volumesFolder() + "My App ");
  EXPECT_NE(mounts[0].device, mounts[1].device);
  EXPECT_TRUE(QFileInfo(mounts[1].mountPoint + "/file.txt").isFile());
  for (const Mount &mount : mounts)
    EXPECT_EQ(runTool("hdiutil", {"detach", mount.device, "-force"}).exitCode, 0);
}

TEST_F(BuildSafetyTest, FullDiskWhileStagingNamesTheCause) {
  const QString small = path("small");
  QDir().mkpath(small);
  if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  useTempFolder(small);
  DMGProject project = this->project();
  writeFile(path("src/big.bin"), QByteArray(2 << 20, 'x'));
  project.items.append(item(path("src/big.bin"), "big.bin"));
  const std::optional<QString> error = build(project);
  Leftovers::buildFolders(small);
  const QStringList left = entriesOf(small);
  ::umount(QFile::encodeName(small).constData());
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->startsWith("Could not copy “" + path("src/big.bin") + "” into the image: "))
      << error->toStdString();
  EXPECT_TRUE(error->endsWith(QLatin1String("big.bin: No space left on device")))
      << error->toStdString();
  EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// A new file that does not fit is not left half written.
TEST_F(BuildSafetyTest, NewFileThatDoesNotFitLeavesNothing) {
  const QString small = path("small");
  QDir().mkpath(small);
  if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  const std::optional<QString> error =
      StageFiles::writeNewFile(small + "/big.bin", QByteArray(2 << 20, 'x'));
  const QStringList left = entriesOf(small);
  ::umount(QFile::encodeName(small).constData());
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->endsWith(QLatin1String("big.bin: No space left on device")))
      << error->toStdString();
  EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

TEST_F(BuildSafetyTest, SizeBeyondTheFormatIsRefused) {
  DMGProject project = this->project();
  project.imageSizeAutomatic = false;
  project.manualSizeMB = 17592186044456;
  const std::optional<QString> error = build(project);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->startsWith(QLatin1String("hdiutil create failed:\n"))) << error->toStdString();
  EXPECT_TRUE(error->contains(QLatin1String("larger than an HFS+ volume can be")))
      << error->toStdString();
  EXPECT_FALSE(QFile::exists(output()));
}

// The pictures the renderer reads from the build folder leave the overlay cache with it.
TEST_F(BuildSafetyTest, OverlayCacheKeepsNoStagedPicture) {
  QImage overlay(2000, 2000, QImage::Format_ARGB32);
  overlay.fill(QColor(200, 40, 40, 128));
  ASSERT_TRUE(overlay.save(path("overlay.png")));
  DMGProject project = this->project();
  DMGOverlayImage picture;
  picture.sourcePath = path("overlay.png");
  picture.width = picture.height = 100;
  project.overlayImages = {picture};
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(build(project), std::nullopt) << fullLog().toStdString();
    const QString stage = QRegularExpression("-srcfolder (.*/velmora-build-[0-9A-F-]{36}/stage) ")
                              .match(mLog.filter("$ hdiutil create ").value(0))
                              .captured(1);
    ASSERT_FALSE(stage.isEmpty()) << fullLog().toStdString();
    EXPECT_TRUE(OverlayImageCache::image(stage + "/.background/overlay-0.png").isNull()) << run;
  }
  EXPECT_FALSE(OverlayImageCache::image(path("overlay.png")).isNull());
  OverlayImageCache::remove(path("overlay.png"));
}

// The image tool appends ".dmg" to a name that lacks it; the image still ends at the name
// chosen, and a failed build leaves the file there as it was.
TEST_F(BuildSafetyTest, ImageEndsAtTheChosenNameWhateverItsExtension) {
  for (const QString name : {"Installer.DMG", "setup.img", "App-1.2"}) {
    const QString target = path("out/" + name);
    writeFile(target, "the previous image");
    ASSERT_EQ(build(project(), target), std::nullopt) << fullLog().toStdString();
    EXPECT_EQ(mLog.last(), "✅ Done: " + target);
    EXPECT_EQ(entriesOf(path("out")), QStringList{name});
    const ToolRun tested = runProgram("7zz", {"t", target});
    EXPECT_TRUE(tested.out.contains("Everything is Ok")) << (tested.out + tested.err).toStdString();

    DMGProject signing = project();
    signing.signingMode = SigningMode::sign;
    signing.codeSignIdentity = QStringLiteral("Developer ID Application: Example");
    writeFile(target, "the previous image");
    const std::optional<QString> error = build(signing, target);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith("codesign failed:\n")) << error->toStdString();
    EXPECT_EQ(readFile(target), "the previous image");
    EXPECT_EQ(entriesOf(path("out")), QStringList{name});
    QFile::remove(target);
  }
}

// Staging keeps the items' modes, so the build folder holds folders its owner cannot write;
// the clean-up removes them all the same, after a build that succeeds and after one that fails.
TEST_F(BuildSafetyTest, ReadOnlyFoldersLeaveWithTheBuildFolder) {
  DMGProject project = this->project();
  const QString resources = writeReadOnlyApp(path("src/Demo.app"));
  DMGProject failing = project;
  failing.signingMode = SigningMode::sign;
  failing.codeSignIdentity = QStringLiteral("Developer ID Application: Example");

  EXPECT_EQ(build(project), std::nullopt) << fullLog().toStdString();
  EXPECT_EQ(Leftovers::buildFolders(mTempFolder), QStringList());
  writeFile(output(), "the previous image");
  EXPECT_TRUE(build(failing).has_value());
  EXPECT_EQ(Leftovers::buildFolders(mTempFolder), QStringList());
  EXPECT_EQ(readFile(output()), "the previous image");
  makeWritable(resources);
}

// A build folder the clean-up cannot remove is named in the log, and the next build clears it.
TEST_F(BuildSafetyTest, BuildFolderThatCannotBeRemovedIsReported) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root may write to a read-only folder";
  // While converting, the temporary folder becomes read-only.
  HostTools::setToolFolder(
      realToolsWith(path("tools"), "hdiutil",
                    "[ \"$1\" = convert ] && chmod 0555 \"$TMPDIR\"\nexec \"$REAL\" \"$@\""));
  ASSERT_EQ(build(project()), std::nullopt) << fullLog().toStdString();
  QFile::setPermissions(mTempFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString folder = buildFolderInLog();
  ASSERT_FALSE(folder.isEmpty()) << fullLog().toStdString();
  EXPECT_EQ(mLog.last(),
            "⚠️ Could not remove the build folder “" + folder + "”: Permission denied")
      << fullLog().toStdString();
  EXPECT_EQ(entriesOf(folder), QStringList{".builder"});

  HostTools::setToolFolder({});
  ASSERT_EQ(build(project()), std::nullopt) << fullLog().toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// Leading and trailing spaces are part of the volume name; the build's volume is laid out,
// not the one of the same name without them.
TEST_F(BuildSafetyTest, VolumeNameKeepsItsSurroundingSpaces) {
  writeFile(path("other/file.txt"), "other");
  const QString otherImage = path("other.dmg");
  ASSERT_EQ(runTool("hdiutil", {"create", "-srcfolder", path("other"), "-volname", "My App",
                                "-format", "UDRW", otherImage})
                .exitCode,
            0);
  const ToolRun attached = runTool(
      "hdiutil", {"attach", otherImage, "-readwrite", "-noverify", "-noautoopen", "-nobrowse"});
  ASSERT_EQ(attached.exitCode, 0) << attached.err.toStdString();
  const std::optional<Mount> other =
      ToolOutput::parseAttach(attached.out, HostTools::volumesFolder());
  ASSERT_TRUE(other);
  const std::map<QString, QByteArray> before = snapshot(other->mountPoint);

  DMGProject project = this->project();
  project.volumeName = QStringLiteral(" My App ");
  project.items[0].x = 77;
  project.items[0].y = 88;
  ASSERT_EQ(build(project), std::nullopt) << fullLog().toStdString();
  EXPECT_TRUE(
      mLog.contains("$ hdiutil create -srcfolder " + buildFolderInLog() +
                    "/stage -volname  My App  -fs HFS+ -fsargs -c c=64,a=16,e=16 -format UDRW "
                    "-size 32m " +
                    buildFolderInLog() + "/temp.dmg"))
      << fullLog().toStdString();
  EXPECT_EQ(snapshot(other->mountPoint), before);
  EXPECT_EQ(runTool("hdiutil", {"detach", other->device}).exitCode, 0);

  // The image holds a volume named " My App " whose Finder data places Demo.app at 77, 88.
  const QString raw = path("volume.raw");
  ASSERT_EQ(runProgram("dmg2img", {"-i", output(), "-o", raw}).exitCode, 0);
  EXPECT_TRUE(runProgram("fsstat", {raw}).out.contains("Volume Name:  My App \n"));
  ASSERT_EQ(runProgram("7zz", {"x", "-y", "-o" + path("files"), output()}).exitCode, 0);
  const QStringList top = entriesOf(path("files"));
  ASSERT_EQ(top.size(), 1) << top.join(u'|').toStdString();
  const QByteArray store = readFile(path("files/") + top[0] + "/.DS_Store");
  ASSERT_FALSE(store.isEmpty()) << top[0].toStdString();
  bool placed = false;
  for (const auto &r :
       diskimage::dsstore::read(diskimage::binary::Bytes(store.begin(), store.end())))
    if (r.name == u"Demo.app" && r.code == "Iloc")
      placed = r.bytes == diskimage::dsstore::iconLocation(77, 88);
  EXPECT_TRUE(placed);
}

// With TMPDIR naming a folder that does not exist, the build works in /tmp.
TEST_F(BuildSafetyTest, MissingTemporaryFolderFallsBackToTmp) {
  useTempFolder(path("gone"));
  ASSERT_EQ(build(project()), std::nullopt) << fullLog().toStdString();
  const QString folder = buildFolderInLog();
  EXPECT_TRUE(folder.startsWith("/tmp/velmora-build-")) << fullLog().toStdString();
  const QString removing = QString(folder).replace("velmora-build-", "velmora-removing-");
  for (int wait = 0; wait < 3000 && QFileInfo::exists(removing); ++wait)
    QThread::msleep(20);
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_FALSE(QFileInfo::exists(removing));
}
