#include "buildertestbase.h"

#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "builder/finderlayoutscript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace {

QStringList commandLines(const QList<ToolCall> &calls) {
  QStringList lines;
  for (const ToolCall &call : calls)
    lines.append(call.waitMs ? QStringLiteral("wait %1").arg(*call.waitMs) : call.commandLine());
  return lines;
}

} // namespace

class DMGBuilderTest : public BuilderTestBase {};

TEST_F(DMGBuilderTest, SuccessfulBuildRunsEveryStepInOrder) {
  DMGProject project = this->project();
  project.volumeName = QStringLiteral("My  App");
  ASSERT_EQ(build(project), std::nullopt);

  const QList<ToolCall> creates = mTools.callsOf(QStringLiteral("hdiutil create"));
  ASSERT_EQ(creates.size(), 1);
  const QString stage = creates[0].arguments[2];
  ASSERT_EQ(creates[0].arguments.size(), 14);
  const QString image = creates[0].arguments.last();
  EXPECT_TRUE(stage.endsWith(QLatin1String("/stage")));
  EXPECT_EQ(image, QFileInfo(stage).path() + QStringLiteral("/temp.dmg"));
  EXPECT_TRUE(QFileInfo(stage).path().contains(QLatin1String("/velmora-build-")));
  const QList<ToolCall> scripts = mTools.callsOf(QStringLiteral("osascript"));
  ASSERT_EQ(scripts.size(), 1);
  const QString script = scripts[0].arguments.value(0);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/velmora-[0-9A-F-]{36}\\.applescript$")
                                     .arg(QRegularExpression::escape(QDir::tempPath())))
                  .match(script)
                  .hasMatch())
      << script.toStdString();
  EXPECT_FALSE(QFile::exists(script));
  QFile ran(mTools.copyOf(QStringLiteral("script")));
  ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(ran.readAll()),
            FinderLayoutScript::text(project, mountPoint(), QStringLiteral("background.tiff")));

  const QString background = stage + QStringLiteral("/.background/");
  const QStringList expectedTools = {
      QStringLiteral("sips -s dpiWidth 72 -s dpiHeight 72 ") + background +
          QStringLiteral("background.png"),
      QStringLiteral("sips -s dpiWidth 144 -s dpiHeight 144 ") + background +
          QStringLiteral("background@2x.png"),
      QStringLiteral("tiffutil -cathidpicheck ") + background + QStringLiteral("background.png ") +
          background + QStringLiteral("background@2x.png -out ") + background +
          QStringLiteral("background.tiff"),
      QStringLiteral("du -sk ") + stage,
      QStringLiteral("hdiutil create -srcfolder ") + stage +
          QStringLiteral(" -volname My  App -fs HFS+ -fsargs -c c=64,a=16,e=16 -format UDRW "
                         "-size 32m ") +
          image,
      QStringLiteral("hdiutil attach ") + image +
          QStringLiteral(" -readwrite -noverify -noautoopen -nobrowse"),
      QStringLiteral("osascript ") + script,
      QStringLiteral("sync"),
      QStringLiteral("wait 2000"),
      QStringLiteral("sync"),
      QStringLiteral("hdiutil detach /dev/disk4s1 -force"),
      QStringLiteral("hdiutil convert ") + image + QStringLiteral(" -format UDZO -o ") +
          outputPath() + QStringLiteral(" -imagekey zlib-level=9"),
  };
  EXPECT_EQ(commandLines(mTools.calls()), expectedTools);
  // The volume name keeps its spaces as one argument.
  EXPECT_EQ(creates[0].arguments[4], QStringLiteral("My  App"));

  const QStringList expectedLog = {
      QStringLiteral("Staging 2 item(s)…"),
      QStringLiteral("$ ") + expectedTools[0],
      QStringLiteral("$ ") + expectedTools[1],
      QStringLiteral("$ ") + expectedTools[2],
      QStringLiteral("Creating read/write image (32 MB)…"),
      QStringLiteral("$ ") + expectedTools[4],
      QStringLiteral("Mounting image…"),
      QStringLiteral("$ ") + expectedTools[5],
      attachOutput().trimmed(),
      QStringLiteral("Applying Finder layout…"),
      QStringLiteral("$ ") + expectedTools[6],
      QStringLiteral("Detaching image…"),
      QStringLiteral("$ ") + expectedTools[10],
      QStringLiteral("Converting to Compressed (zlib · UDZO)…"),
      QStringLiteral("$ ") + expectedTools[11],
      QStringLiteral("✅ Done: ") + outputPath(),
  };
  EXPECT_EQ(mLog, expectedLog);
}

struct FailureCase {
  const char *name;
  std::function<void(DMGProject &)> configure;
  std::function<void(ToolDoubles &)> script;
  QString message;
  // Detach runs in all: the normal one, or the forced one.
  int detaches;
};

void PrintTo(const FailureCase &c, std::ostream *out) {
  *out << c.name;
}

class DMGBuilderFailureTest : public BuilderTestBase,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DMGBuilderFailureTest, FailsWithOneMessage) {
  const FailureCase &c = GetParam();
  DMGProject project = this->project();
  if (c.configure)
    c.configure(project);
  if (c.script)
    c.script(mTools);
  const std::optional<QString> error = build(project);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, c.message);
  EXPECT_EQ(mTools.callsOf(QStringLiteral("hdiutil detach")).size(), c.detaches);
  EXPECT_FALSE(logged(QStringLiteral("✅ Done: ") + outputPath()));
}

const QString kNoMountOutput = QStringLiteral("/dev/disk4\tGUID_partition_scheme\t\n");

INSTANTIATE_TEST_SUITE_P(
    Cases, DMGBuilderFailureTest,
    ::testing::Values(
        // Without its measurement the image would get the minimum size and fail much later.
        FailureCase{"SizeCannotBeMeasured",
                    {},
                    [](ToolDoubles &t) {
                      t.answer("du", 1, "12\t/stage\n", "du: cannot read directory 'x'\n");
                    },
                    "Could not measure the staged items with du:\ndu: cannot read directory "
                    "'x'\n",
                    0},
        FailureCase{"Create",
                    {},
                    [](ToolDoubles &t) {
                      t.answer("hdiutil.create", 1, {}, " hdiutil: create failed - no space\n");
                    },
                    "hdiutil create failed:\n hdiutil: create failed - no space\n",
                    0},
        FailureCase{"Attach",
                    {},
                    [](ToolDoubles &t) { t.answer("hdiutil.attach", 1, {}, "attach: no\n"); },
                    "hdiutil attach failed:\nattach: no\n",
                    0},
        FailureCase{"AttachWithoutMountPoint",
                    {},
                    [](ToolDoubles &t) { t.answer("hdiutil.attach", 0, kNoMountOutput); },
                    "Could not determine mount point.\n" + kNoMountOutput,
                    0},
        FailureCase{"Convert",
                    {},
                    [](ToolDoubles &t) { t.answer("hdiutil.convert", 1, {}, "bad format\n"); },
                    "hdiutil convert failed:\nbad format\n",
                    1},
        FailureCase{"EmptyPassword",
                    [](DMGProject &p) { p.encryption = ImageEncryption::aes256; },
                    {},
                    "Encryption is enabled but no password was set (Volume tab).",
                    0},
        FailureCase{"EmptyIdentity",
                    [](DMGProject &p) { p.signingMode = SigningMode::sign; },
                    {},
                    "Code signing is enabled but no signing identity was provided (Volume tab).",
                    0},
        FailureCase{"Codesign",
                    [](DMGProject &p) {
                      p.signingMode = SigningMode::sign;
                      p.codeSignIdentity = "Developer ID";
                    },
                    [](ToolDoubles &t) { t.answer("codesign", 1, {}, "no identity\n"); },
                    "codesign failed:\nno identity\n", 1},
        FailureCase{"EmptyProfile",
                    [](DMGProject &p) {
                      p.signingMode = SigningMode::signAndNotarize;
                      p.codeSignIdentity = "Developer ID";
                    },
                    {},
                    "Notarization requires a keychain profile name (Output tab).\nCreate one "
                    "with:\n  xcrun notarytool store-credentials",
                    0},
        FailureCase{"Notarytool",
                    [](DMGProject &p) {
                      p.signingMode = SigningMode::signAndNotarize;
                      p.codeSignIdentity = "Developer ID";
                      p.notaryProfile = "profile";
                    },
                    [](ToolDoubles &t) { t.answer("xcrun", 1, {}, "rejected\n", 1); },
                    "notarytool submit failed:\nrejected\n", 1},
        FailureCase{"Stapler",
                    [](DMGProject &p) {
                      p.signingMode = SigningMode::signAndNotarize;
                      p.codeSignIdentity = "Developer ID";
                      p.notaryProfile = "profile";
                    },
                    [](ToolDoubles &t) { t.answer("xcrun", 65, {}, "no ticket\n", 2); },
                    "stapler failed:\nno ticket\n", 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DMGBuilderTest, AttachWithoutDeviceNamesTheWholeOutput) {
  // The mount line names the mount point but no device.
  const QString output = QStringLiteral("  \tApple_HFS\t") + mountPoint() + QStringLiteral("\n");
  mTools.answer(QStringLiteral("hdiutil.attach"), 0, output);
  EXPECT_EQ(build(project()), QStringLiteral("Could not determine mount point.\n") + output);
  EXPECT_TRUE(mTools.callsOf(QStringLiteral("hdiutil detach")).isEmpty());
}

TEST_F(DMGBuilderTest, DetachIsRetriedFiveTimesThenForced) {
  mTools.answer(QStringLiteral("hdiutil.detach"), 16, {}, QStringLiteral("resource busy\n"));
  EXPECT_EQ(build(project()), QStringLiteral("Could not detach volume (resource busy)."));

  EXPECT_EQ(mTools.callsOf(QStringLiteral("hdiutil detach /dev/disk4s1 -force")).size(), 6);
  QStringList retries;
  for (const QString &line : mLog) {
    if (line.startsWith(QLatin1String("Detach busy")))
      retries.append(line);
  }
  EXPECT_EQ(retries, QStringList({"Detach busy, retrying (1/5)…", "Detach busy, retrying (2/5)…",
                                  "Detach busy, retrying (3/5)…", "Detach busy, retrying (4/5)…",
                                  "Detach busy, retrying (5/5)…"}));
  const QStringList tail = commandLines(mTools.calls()).mid(7);
  EXPECT_EQ(tail, QStringList({"sync", "wait 2000", "sync", "hdiutil detach /dev/disk4s1 -force",
                               "wait 1500", "hdiutil detach /dev/disk4s1 -force", "wait 1500",
                               "hdiutil detach /dev/disk4s1 -force", "wait 1500",
                               "hdiutil detach /dev/disk4s1 -force", "wait 1500",
                               "hdiutil detach /dev/disk4s1 -force", "wait 1500",
                               "hdiutil detach /dev/disk4s1 -force"}));
  EXPECT_TRUE(mTools.callsOf(QStringLiteral("hdiutil convert")).isEmpty());
}

TEST_F(DMGBuilderTest, DetachSucceedingOnTheThirdAttemptGoesOn) {
  mTools.answer(QStringLiteral("hdiutil.detach"), 1, {}, QStringLiteral("busy\n"), 1);
  mTools.answer(QStringLiteral("hdiutil.detach"), 1, {}, QStringLiteral("busy\n"), 2);
  EXPECT_EQ(build(project()), std::nullopt);
  EXPECT_EQ(mTools.callsOf(QStringLiteral("hdiutil detach")).size(), 3);
  EXPECT_TRUE(logged(QStringLiteral("Detach busy, retrying (2/5)…")));
  EXPECT_FALSE(logged(QStringLiteral("Detach busy, retrying (3/5)…")));
  EXPECT_TRUE(logged(QStringLiteral("✅ Done: ") + outputPath()));
}

TEST_F(DMGBuilderTest, DetachFailingForAnotherCauseReportsItAtOnce) {
  const QString cause =
      QStringLiteral("hdiutil: detach failed - No space left on device (/dev/disk4s1 was "
                     "detached without writing its changes back)\n");
  mTools.answer(QStringLiteral("hdiutil.detach"), 1, {}, cause);
  EXPECT_EQ(build(project()), QStringLiteral("hdiutil detach failed:\n") + cause);
  // The failed attempt and the forced detach that every failure after attaching ends with.
  EXPECT_EQ(mTools.callsOf(QStringLiteral("hdiutil detach /dev/disk4s1 -force")).size(), 2);
  EXPECT_FALSE(logged(QStringLiteral("Detach busy, retrying (1/5)…")));
  EXPECT_TRUE(mTools.callsOf(QStringLiteral("hdiutil convert")).isEmpty());
}

struct SizeCase {
  const char *name;
  QString du;
  bool automatic;
  qint64 manual;
  qint64 size;
  QString manualLine;
};

void PrintTo(const SizeCase &c, std::ostream *out) {
  *out << c.name;
}

class DMGBuilderSizeTest : public BuilderTestBase,
                           public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DMGBuilderSizeTest, SizesTheImage) {
  const SizeCase &c = GetParam();
  mTools.answer(QStringLiteral("du"), 0, c.du);
  DMGProject project = this->project();
  project.imageSizeAutomatic = c.automatic;
  project.manualSizeMB = c.manual;
  ASSERT_EQ(build(project), std::nullopt);
  const QList<ToolCall> creates = mTools.callsOf(QStringLiteral("hdiutil create"));
  ASSERT_EQ(creates.size(), 1);
  EXPECT_EQ(creates[0].arguments[12], QString::number(c.size) + u'm');
  EXPECT_TRUE(logged(QStringLiteral("Creating read/write image (%1 MB)…").arg(c.size)));
  if (c.manualLine.isEmpty()) {
    for (const QString &line : mLog)
      EXPECT_FALSE(line.startsWith(QLatin1String("Manual image size")));
  } else {
    EXPECT_TRUE(logged(c.manualLine));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DMGBuilderSizeTest,
    ::testing::Values(SizeCase{"Small", "100\t/s\n", true, 0, 32, {}},
                      SizeCase{"HundredMegabytes", "102400\t/s\n", true, 0, 165, {}},
                      SizeCase{"PaddedWithSpaces", " 204800 \t/s\n", true, 0, 305, {}},
                      SizeCase{"PlusSign", "+51200\t/s\n", true, 0, 95, {}},
                      SizeCase{"NoOutput", "", true, 0, 32, {}},
                      SizeCase{"NotANumber", "12k\t/s\n", true, 0, 32, {}},
                      SizeCase{"NoTab", "102400\n", true, 0, 32, {}},
                      SizeCase{"Overflow", "99999999999999999999\t/s\n", true, 0, 32, {}},
                      SizeCase{"ManualBelowAutomatic", "102400\t/s\n", false, 100, 165,
                               "Manual image size requested: 100 MB (using 165 MB)."},
                      SizeCase{"ManualAboveAutomatic", "102400\t/s\n", false, 500, 500,
                               "Manual image size requested: 500 MB (using 500 MB)."}),
    [](const auto &info) { return std::string(info.param.name); });

struct ConvertCase {
  const char *name;
  DMGFormat format;
  ImageEncryption encryption;
  QString arguments;
};

void PrintTo(const ConvertCase &c, std::ostream *out) {
  *out << c.name;
}

class DMGBuilderConvertTest : public BuilderTestBase,
                              public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(DMGBuilderConvertTest, ConvertsWithTheFormatsArguments) {
  const ConvertCase &c = GetParam();
  const QString password = QStringLiteral("s3cret pass");
  DMGProject project = this->project();
  project.format = c.format;
  project.encryption = c.encryption;
  project.encryptionPassword = password;
  ASSERT_EQ(build(project), std::nullopt);

  const QList<ToolCall> converts = mTools.callsOf(QStringLiteral("hdiutil convert"));
  ASSERT_EQ(converts.size(), 1);
  const QString image = converts[0].arguments[1];
  QString expected = c.arguments;
  expected.replace(QStringLiteral("@IMAGE@"), image).replace(QStringLiteral("@OUT@"), outputPath());
  EXPECT_EQ(converts[0].commandLine(), expected);
  EXPECT_TRUE(logged(QStringLiteral("Converting to ") + displayName(c.format) + u'…'));

  // The password travels on standard input only.
  const bool encrypted = c.encryption != ImageEncryption::none;
  EXPECT_EQ(converts[0].input, encrypted ? std::optional(password.toUtf8()) : std::nullopt);
  for (const ToolCall &call : mTools.calls())
    EXPECT_FALSE(call.commandLine().contains(password));
  for (const QString &line : mLog)
    EXPECT_FALSE(line.contains(password)) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DMGBuilderConvertTest,
    ::testing::Values(
        ConvertCase{"UDZO", DMGFormat::compressed, ImageEncryption::none,
                    "hdiutil convert @IMAGE@ -format UDZO -o @OUT@ -imagekey zlib-level=9"},
        ConvertCase{"ULFO", DMGFormat::compressedLZFSE, ImageEncryption::none,
                    "hdiutil convert @IMAGE@ -format ULFO -o @OUT@"},
        ConvertCase{"UDRO", DMGFormat::readOnly, ImageEncryption::none,
                    "hdiutil convert @IMAGE@ -format UDRO -o @OUT@"},
        ConvertCase{"UDRW", DMGFormat::readWrite, ImageEncryption::none,
                    "hdiutil convert @IMAGE@ -format UDRW -o @OUT@"},
        ConvertCase{"UDZOWithAES256", DMGFormat::compressed, ImageEncryption::aes256,
                    "hdiutil convert @IMAGE@ -format UDZO -o @OUT@ -imagekey zlib-level=9 "
                    "-encryption AES-256 -stdinpass"},
        ConvertCase{"UDROWithAES128", DMGFormat::readOnly, ImageEncryption::aes128,
                    "hdiutil convert @IMAGE@ -format UDRO -o @OUT@ -encryption AES-128 "
                    "-stdinpass"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DMGBuilderTest, FailedInternetEnableIsOnlyLogged) {
  mTools.answer(QStringLiteral("hdiutil.internet-enable"), 1, {},
                QStringLiteral("internet-enable is gone\n"));
  DMGProject project = this->project();
  project.internetEnabled = true;
  EXPECT_EQ(build(project), std::nullopt);
  const qsizetype at = mLog.indexOf(QStringLiteral("Enabling internet-enable flag…"));
  ASSERT_GE(at, 0);
  EXPECT_EQ(mLog.mid(at + 1, 3),
            QStringList({"$ hdiutil internet-enable -yes " + outputPath(),
                         "internet-enable is gone", "✅ Done: " + outputPath()}));
}

struct SigningCase {
  const char *name;
  SigningMode mode;
  QStringList tools;
  QStringList lines;
};

void PrintTo(const SigningCase &c, std::ostream *out) {
  *out << c.name;
}

class DMGBuilderSigningTest : public BuilderTestBase,
                              public ::testing::WithParamInterface<SigningCase> {};

TEST_P(DMGBuilderSigningTest, RunsTheSigningTools) {
  const SigningCase &c = GetParam();
  DMGProject project = this->project();
  project.signingMode = c.mode;
  project.codeSignIdentity = QStringLiteral("  ");
  project.notaryProfile = QStringLiteral("ci profile");
  ASSERT_EQ(build(project), std::nullopt);

  QStringList tools;
  for (const ToolCall &call : mTools.calls()) {
    if (call.tool == u"codesign" || call.tool == u"xcrun")
      tools.append(call.commandLine().replace(outputPath(), QStringLiteral("@OUT@")));
  }
  EXPECT_EQ(tools, c.tools);
  const qsizetype converted =
      mLog.indexOf(QStringLiteral("Converting to Compressed (zlib · UDZO)…"));
  QStringList lines;
  for (const QString &line : mLog.mid(converted + 2)) {
    if (!line.startsWith(QLatin1String("$ ")))
      lines.append(QString(line).replace(outputPath(), QStringLiteral("@OUT@")));
  }
  EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DMGBuilderSigningTest,
    ::testing::Values(SigningCase{"None", SigningMode::none, {}, {"✅ Done: @OUT@"}},
                      SigningCase{"Sign",
                                  SigningMode::sign,
                                  {"codesign --sign    --force --timestamp @OUT@"},
                                  {"Code signing with “  ”…", "✅ Done: @OUT@"}},
                      SigningCase{
                          "SignAndNotarize",
                          SigningMode::signAndNotarize,
                          {"codesign --sign    --force --timestamp @OUT@",
                           "xcrun notarytool submit @OUT@ --keychain-profile ci profile --wait",
                           "xcrun stapler staple @OUT@"},
                          {"Code signing with “  ”…",
                           "Submitting to Apple notary service (this can take a few minutes)…",
                           "Stapling notarization ticket…", "✅ Done: @OUT@"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DMGBuilderTest, FailedFinderLayoutOnlyWarns) {
  mTools.answer(
      QStringLiteral("osascript"), 1, {},
      QStringLiteral("  execution error: Not authorised to send Apple events. (-1743)\n"));
  ASSERT_EQ(build(project()), std::nullopt);
  const qsizetype at = mLog.indexOf(QStringLiteral("Applying Finder layout…"));
  ASSERT_GE(at, 0);
  const QString error =
      QStringLiteral("execution error: Not authorised to send Apple events. (-1743)");
  EXPECT_TRUE(mLog[at + 1].startsWith(QLatin1String("$ osascript ")));
  EXPECT_EQ(mLog.mid(at + 2, 4),
            QStringList({error, "⚠️ Finder layout step reported: " + error,
                         "   (Files are included; grant Automation/Finder permission for full "
                         "layout.)",
                         "Detaching image…"}));
  EXPECT_TRUE(logged(QStringLiteral("✅ Done: ") + outputPath()));
}

TEST_F(DMGBuilderTest, FinderLayoutErrorForcesADetach) {
  mTools.answer(QStringLiteral("osascript"), 1, {}, QStringLiteral("no Finder\n"));
  DMGBuilder builder(
      [this](const QString &line) {
        mLog.append(line);
        if (line.startsWith(QStringLiteral("⚠️ Finder layout")))
          throw BuildError(QStringLiteral("The log went away."));
      },
      [this](std::chrono::milliseconds time) { mTools.recordWait(time); });
  try {
    builder.build(project(), QUrl::fromLocalFile(outputPath()));
    FAIL() << "the build went on";
  } catch (const BuildError &error) {
    EXPECT_EQ(error.message(), QStringLiteral("The log went away."));
  }
  EXPECT_EQ(mLog.last(), QStringLiteral("$ hdiutil detach /dev/disk4s1 -force"));
  EXPECT_EQ(mTools.callsOf(QStringLiteral("hdiutil detach")).size(), 1);
  EXPECT_TRUE(mTools.callsOf(QStringLiteral("sync")).isEmpty());
  EXPECT_FALSE(logged(QStringLiteral("Detaching image…")));
}

// A failure once the output is being produced puts the previous image back, byte for byte,
// and leaves nothing else beside it.
TEST_F(DMGBuilderTest, FailureAfterConvertingKeepsThePreviousOutput) {
  const struct {
    const char *tool;
    SigningMode mode;
  } cases[] = {{"hdiutil.convert", SigningMode::none},
               {"codesign", SigningMode::sign},
               {"xcrun", SigningMode::signAndNotarize}};
  const QString folder = QFileInfo(outputPath()).path();
  for (const auto &c : cases) {
    QFile previous(outputPath());
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("previous image");
    previous.close();
    for (const char *tool : {"hdiutil.convert", "codesign", "xcrun"})
      mTools.answer(QString::fromLatin1(tool), 0);
    mTools.answer(QString::fromLatin1(c.tool), 1, {}, QStringLiteral("failed\n"));
    DMGProject project = this->project();
    project.signingMode = c.mode;
    project.codeSignIdentity = QStringLiteral("Developer ID");
    project.notaryProfile = QStringLiteral("notary");
    ASSERT_TRUE(build(project).has_value()) << c.tool;
    EXPECT_EQ(previous.open(QIODevice::ReadOnly) ? previous.readAll() : QByteArray(),
              "previous image")
        << c.tool;
    previous.close();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(outputPath()).fileName()})
        << c.tool;
  }
}

TEST_F(DMGBuilderTest, SuccessfulBuildDropsThePreviousOutput) {
  QFile previous(outputPath());
  ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
  previous.close();
  ASSERT_EQ(build(project()), std::nullopt);
  // The scripted convert writes nothing, so nothing is left at all.
  EXPECT_TRUE(QDir(QFileInfo(outputPath()).path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .isEmpty());
}

TEST_F(DMGBuilderTest, FolderAtTheOutputPathIsRefusedBeforeAnyTool) {
  ASSERT_TRUE(QDir().mkpath(outputPath() + QStringLiteral("/inside")));
  EXPECT_EQ(
      build(project()),
      QStringLiteral("“%1” is a folder. Choose a file name for the disk image.").arg(outputPath()));
  EXPECT_TRUE(mTools.calls().isEmpty());
  EXPECT_TRUE(QFileInfo(outputPath() + QStringLiteral("/inside")).isDir());
}

TEST_F(DMGBuilderTest, EmptyPasswordFailsBeforeAnyToolAndKeepsTheOutput) {
  QFile old(outputPath());
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("previous");
  old.close();
  DMGProject project = this->project();
  project.encryption = ImageEncryption::aes128;
  EXPECT_EQ(build(project),
            QStringLiteral("Encryption is enabled but no password was set (Volume tab)."));
  EXPECT_TRUE(mTools.calls().isEmpty());
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "previous");
}
