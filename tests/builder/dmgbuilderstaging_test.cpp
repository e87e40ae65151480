#include "buildertestbase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray contents(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &folder) {
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

DMGItem item(const QString &source, const QString &name, bool hidden = false) {
  DMGItem item;
  item.sourcePath = source;
  item.displayName = name;
  item.hidden = hidden;
  return item;
}

} // namespace

class DMGBuilderStagingTest : public BuilderTestBase {};

TEST_F(DMGBuilderStagingTest, StagesCopiesLinksAndTheLicence) {
  const QString app = makeSource(QStringLiteral("Tool.app"));
  QFile::link(QStringLiteral("Contents/Info.plist"), app + QStringLiteral("/Current"));
  QFile tool(app + QStringLiteral("/Contents/run"));
  ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
  tool.write("#!/bin/sh\n");
  tool.close();
  tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  DMGProject project;
  project.items = {
      item(makeSource(QStringLiteral("first.txt")), QStringLiteral("Read Me")),
      item(app, QStringLiteral("Renamed.app")),
      item(QStringLiteral("/nowhere/missing"), QStringLiteral("Hidden"), true),
      DMGItem::applicationsLink({450, 166}),
      item(makeSource(QStringLiteral("second.txt")), QStringLiteral("Read Me")),
  };
  project.licenseEnabled = true;
  project.licenseText = QStringLiteral("\n  Terms: none.  \n");
  ASSERT_EQ(build(project), std::nullopt);

  const QString staged = mTools.copyOf("staged");
  EXPECT_EQ(entries(staged),
            QStringList({".background", "Applications", "LICENSE.txt", "Read Me", "Renamed.app"}));
  EXPECT_EQ(contents(staged + "/Read Me"), "second.txt");
  EXPECT_EQ(QFileInfo(staged + "/Applications").symLinkTarget(), "/Applications");
  EXPECT_EQ(QFile::symLinkTarget(staged + "/Renamed.app/Current"),
            QFileInfo(staged + "/Renamed.app/Contents/Info.plist").absoluteFilePath());
  EXPECT_TRUE(QFileInfo(staged + "/Renamed.app/Current").isSymLink());
  EXPECT_EQ(contents(staged + "/Renamed.app/Contents/Info.plist"), "<plist/>\n");
  EXPECT_TRUE(QFileInfo(staged + "/Renamed.app/Contents/run").isExecutable());
  EXPECT_EQ(contents(staged + "/LICENSE.txt"), "\n  Terms: none.  \n");
  EXPECT_EQ(mLog.first(), QStringLiteral("Staging 5 item(s)…"));
  EXPECT_EQ(mLog[1], QStringLiteral("Adding LICENSE.txt…"));
}

TEST_F(DMGBuilderStagingTest, BlankLicenceIsLeftOut) {
  DMGProject project = this->project();
  project.licenseEnabled = true;
  project.licenseText = QStringLiteral(" \n\t\n ");
  ASSERT_EQ(build(project), std::nullopt);
  EXPECT_FALSE(QFile::exists(mTools.copyOf("staged") + "/LICENSE.txt"));
  EXPECT_FALSE(logged(QStringLiteral("Adding LICENSE.txt…")));
}

struct RejectCase {
  const char *name;
  std::function<void(DMGProject &, const QString &source)> configure;
  QString message;
};

void PrintTo(const RejectCase &c, std::ostream *out) {
  *out << c.name;
}

class DMGBuilderRejectTest : public BuilderTestBase,
                             public ::testing::WithParamInterface<RejectCase> {};

// Refused before anything is staged or any tool runs.
TEST_P(DMGBuilderRejectTest, RefusesTheProject) {
  const RejectCase &c = GetParam();
  DMGProject project = this->project();
  const QString source = makeSource(QStringLiteral("file.txt"));
  c.configure(project, source);
  QString message = c.message;
  EXPECT_EQ(build(project), message.replace(QStringLiteral("@SOURCE@"), source));
  EXPECT_TRUE(mTools.calls().isEmpty());
  EXPECT_TRUE(mLog.isEmpty());
  EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/escape"));
}

const QString kNameRule = QStringLiteral(".\nA name in the image must not be empty, “.” or “..”, "
                                         "and must not contain “/”.");

QString buildOwnRule(const QString &name) {
  return ".\nThe build writes its own “" + name + "” into the image; give the item another name.";
}

QString volumeNameRule(const QString &name) {
  return "Invalid volume name “" + name +
         "”.\nA volume name must not contain a tab, a line break or another control character.";
}

// U+200D ZERO WIDTH JOINER, which HFS+ ignores in names.
const QString kJoiner = QString(QChar(0x200D));

INSTANTIATE_TEST_SUITE_P(Cases, DMGBuilderRejectTest,
                         ::
                             testing::Values(RejectCase{"BlankVolumeName",
                                                        [](DMGProject &p, const QString &) {
                                                          p.volumeName = " \t \u3000";
                                                        },
                                                        "Volume name cannot be empty."},
                                             RejectCase{"OnlyLinksAndHiddenItems",
                                                        [](DMGProject &p, const QString &source) {
                                                          p.items[0].hidden = true;
                                                          p.items.append(
                                                              item(source, "Hidden", true));
                                                        },
                                                        "Add at least one file or folder before "
                                                        "building."},
                                             RejectCase{"MissingSource",
                                                        [](DMGProject &p, const QString &) {
                                                          p.items.append(item("/nowhere/a", "A"));
                                                          p.items.append(item("/nowhere/b", "B"));
                                                        },
                                                        "Missing source file:\n/nowhere/a"},
                                             RejectCase{"EmptyName",
                                                        [](DMGProject &p, const QString &source) {
                                                          p.items.append(item(source, ""));
                                                        },
                                                        "Invalid item name “” for @SOURCE@" +
                                                            kNameRule},
                                             RejectCase{"Dot",
                                                        [](DMGProject &p, const QString &source) {
                                                          p.items.append(item(source, "."));
                                                        },
                                                        "Invalid item name “.” for @SOURCE@" +
                                                            kNameRule},
                                             RejectCase{"DotDot",
                                                        [](DMGProject &p, const QString &source) {
                                                          p.items.append(item(source, ".."));
                                                        },
                                                        "Invalid item name “..” for @SOURCE@" +
                                                            kNameRule},
                                             RejectCase{
                                                 "ParentPath",
                                                 [](DMGProject &p, const QString &source) {
                                                   p.items.append(item(source, "../escape"));
                                                 },
                                                 "Invalid item name “../escape” for @SOURCE@" +
                                                     kNameRule},
                                             RejectCase{"LinkWithSlash",
                                                        [](DMGProject &p, const QString &) {
                                                          p.items[1].displayName = "../escape";
                                                        },
                                                        "Invalid item name “../escape” for the "
                                                        "link to /Applications" +
                                                            kNameRule},
                                             RejectCase{"Nul",
                                                        [](DMGProject &p, const QString &source) {
                                                          p.items.append(
                                                              item(source,
                                                                   QString("a") + QChar(0) + "b"));
                                                        },
                                                        QString("Invalid item name “a") + QChar(0) +
                                                            "b” for @SOURCE@" + kNameRule},
                                             RejectCase{"NameTooLong",
                                                        [](DMGProject &p, const QString &source) {
                                                          p.items.append(
                                                              item(source, QString(300, u'n')));
                                                        },
                                                        "Invalid item name “" + QString(300, u'n') +
                                                            "” for @SOURCE@.\nThe name is 300 "
                                                            "bytes long; a name "
                                                            "in the image can "
                                                            "have at most 255."},
                                             RejectCase{"NameTooLongInUtf8",
                                                        [](DMGProject &p, const QString &source) {
                                                          p.items.append(item(
                                                              source, QString(128, QChar(0x00E9))));
                                                        },
                                                        "Invalid item name “" +
                                                            QString(128, QChar(0x00E9)) +
                                                            "” for @SOURCE@.\nThe name is 256 "
                                                            "bytes long; a name "
                                                            "in the image can "
                                                            "have at most 255."},
                                             RejectCase{"LinkNamedLikeTheBackgroundFolder",
                                                        [](DMGProject &p, const QString &) {
                                                          p.items[1].displayName = ".background";
                                                        },
                                                        "Invalid item name “.background” for the "
                                                        "link to /Applications" +
                                                            buildOwnRule(".background")},
                                             RejectCase{
                                                 "ItemNamedLikeTheLicence",
                                                 [](DMGProject &p, const QString &source) {
                                                   p.licenseEnabled = true;
                                                   p.licenseText = "Terms";
                                                   p.items.append(item(source, "license.TXT"));
                                                 },
                                                 "Invalid item name “license.TXT” for @SOURCE@" +
                                                     buildOwnRule("LICENSE.txt")},
                                             RejectCase{
                                                 "ItemNamedLikeTheFinderSettings",
                                                 [](DMGProject &p, const QString &source) {
                                                   p.items.append(item(source, ".DS_Store"));
                                                 },
                                                 "Invalid item name “.DS_Store” for @SOURCE@" +
                                                     buildOwnRule(".DS_Store")},
                                             RejectCase{"ItemNamedLikeTheFinderSettingsOnHfsPlus",
                                                        [](DMGProject &p, const QString &source) {
                                                          p.items.append(item(
                                                              source, ".DS_" + kJoiner + "Store"));
                                                        },
                                                        "Invalid item name “.DS_" + kJoiner +
                                                            "Store” for @SOURCE@" +
                                                            buildOwnRule(".DS_Store")},
                                             RejectCase{
                                                 "LinkNamedLikeTheBackgroundFolderOnHfsPlus",
                                                 [](DMGProject &p, const QString &) {
                                                   p.items[1].displayName =
                                                       ".back" + kJoiner + "ground";
                                                 },
                                                 "Invalid item name “.back" + kJoiner +
                                                     "ground” for the link to /Applications" +
                                                     buildOwnRule(".background")},
                                             RejectCase{"ItemNamedLikeTheVolumeIconOnHfsPlus",
                                                        [](DMGProject &p, const QString &source) {
                                                          p.volumeIconPath = source;
                                                          p.items.append(
                                                              item(source, ".VolumeIcon" + kJoiner +
                                                                               ".icns"));
                                                        },
                                                        "Invalid item name “.VolumeIcon" + kJoiner +
                                                            ".icns” for @SOURCE@" +
                                                            buildOwnRule(".VolumeIcon.icns")},
                                             // APFS folds "ﬅ" (U+FB05) to "st".
                                             RejectCase{
                                                 "ItemNamedLikeTheFinderSettingsOnApfs",
                                                 [](DMGProject &p, const QString &source) {
                                                   p.filesystem = FilesystemKind::apfs;
                                                   p.items.append(item(source, ".DS_\uFB05ore"));
                                                 },
                                                 "Invalid item name “.DS_\uFB05ore” for @SOURCE@" +
                                                     buildOwnRule(".DS_Store")},
                                             RejectCase{
                                                 "ItemNamedLikeTheVolumeIcon",
                                                 [](DMGProject &p, const QString &source) {
                                                   p.volumeIconPath = source;
                                                   p.items.append(item(source, ".VolumeIcon.icns"));
                                                 },
                                                 "Invalid item name “.VolumeIcon.icns” for "
                                                 "@SOURCE@" +
                                                     buildOwnRule(".VolumeIcon.icns")},
                                             RejectCase{"VolumeNameWithATab",
                                                        [](DMGProject &p, const QString &) {
                                                          p.volumeName = "My\tApp";
                                                        },
                                                        volumeNameRule("My\tApp")},
                                             RejectCase{
                                                 "VolumeNameWithALineBreak",
                                                 [](DMGProject &p, const QString &) {
                                                   p.volumeName = "My App\nOther";
                                                 },
                                                 volumeNameRule("My App\nOther")},
                                             RejectCase{"VolumeNameWithAControlCharacter",
                                                        [](DMGProject &p, const QString &) {
                                                          p.volumeName = "My\x7f"
                                                                         "App";
                                                        },
                                                        volumeNameRule("My\x7f"
                                                                       "App")},
                                             RejectCase{"EncryptionWithoutPassword",
                                                        [](DMGProject &p, const QString &) {
                                                          p.encryption = ImageEncryption::aes256;
                                                        },
                                                        "Encryption is enabled but no password was "
                                                        "set (Volume "
                                                        "tab)."},
                                             RejectCase{
                                                 "PasswordWithANul",
                                                 [](DMGProject &p, const QString &) {
                                                   p.encryption = ImageEncryption::aes128;
                                                   p.encryptionPassword =
                                                       QString("ab") + QChar(0) + "cd";
                                                 },
                                                 "The encryption password must not contain a NUL "
                                                 "character (Volume tab)."},
                                             RejectCase{"SigningWithoutIdentity",
                                                        [](DMGProject &p, const QString &) {
                                                          p.signingMode = SigningMode::sign;
                                                        },
                                                        "Code signing is enabled but no signing "
                                                        "identity was "
                                                        "provided (Volume tab)."},
                                             RejectCase{
                                                 "NotarizingWithoutProfile",
                                                 [](DMGProject &p, const QString &) {
                                                   p.signingMode = SigningMode::signAndNotarize;
                                                   p.codeSignIdentity = "Developer ID";
                                                 },
                                                 "Notarization requires a keychain profile name "
                                                 "(Output "
                                                 "tab).\nCreate one "
                                                 "with:\n  xcrun notarytool store-credentials"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The names are the build's own only when it writes them.
TEST_F(DMGBuilderStagingTest, LicenceAndIconNamesAreFreeWhenTheBuildWritesNone) {
  DMGProject project = this->project();
  project.items.append(
      item(makeSource(QStringLiteral("terms.txt")), QStringLiteral("LICENSE.txt")));
  project.items.append(
      item(makeSource(QStringLiteral("icon.icns")), QStringLiteral(".VolumeIcon.icns")));
  project.licenseEnabled = true;
  project.licenseText = QStringLiteral(" \n");
  ASSERT_EQ(build(project), std::nullopt);
  const QString staged = mTools.copyOf("staged");
  EXPECT_EQ(contents(staged + "/LICENSE.txt"), "terms.txt");
  EXPECT_EQ(contents(staged + "/.VolumeIcon.icns"), "icon.icns");
}

// Each file system has its own equality: HFS+ does not fold "ﬅ", APFS does not ignore U+200D.
class DMGBuilderNameEqualityTest : public DMGBuilderStagingTest,
                                   public ::testing::WithParamInterface<FilesystemKind> {};

TEST_P(DMGBuilderNameEqualityTest, NamesTheVolumeTellsApartAreFree) {
  DMGProject project = this->project();
  project.filesystem = GetParam();
  const QString name = GetParam() == FilesystemKind::hfs ? QStringLiteral(".DS_\uFB05ore")
                                                         : ".DS_" + kJoiner + "Store";
  project.items.append(item(makeSource(QStringLiteral("notes.txt")), name));
  ASSERT_EQ(build(project), std::nullopt);
  EXPECT_EQ(contents(mTools.copyOf("staged") + u'/' + name), "notes.txt");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, DMGBuilderNameEqualityTest,
                         ::testing::Values(FilesystemKind::hfs, FilesystemKind::apfs),
                         [](const auto &info) {
                           return info.param == FilesystemKind::hfs ? "HfsPlus" : "Apfs";
                         });

TEST_F(DMGBuilderStagingTest, HiddenItemsNeedNoValidName) {
  DMGProject project = this->project();
  project.items.append(item(QStringLiteral("/nowhere"), QStringLiteral("../x"), true));
  EXPECT_EQ(build(project), std::nullopt);
}
