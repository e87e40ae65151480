#include "model/jsonvalue.h"
#include "model/projectfile.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

const QUuid kItemId = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b"));

DMGProject richProject() {
  DMGProject p;
  p.volumeName = QString::fromUtf8("Velmora \xE2\x80\x94 Caf\xC3\xA9 \"1\"\n");
  p.format = DMGFormat::compressedLZFSE;
  p.filesystem = FilesystemKind::apfs;
  p.windowWidth = 640.25;
  p.windowLeft = -12;
  p.iconSize = 96;
  p.labelOnBottom = false;
  p.showSidebar = true;
  p.backgroundKind = BackgroundKind::image;
  p.backgroundColor = {1.5, -0.25, 0.1, 0.3};
  p.gradientAngle = 0.1 + 0.2;
  p.backgroundImagePath = "/home/me/bg.png";
  p.backgroundImageFit = BackgroundImageFit::stretch;
  p.backgroundImageScale = 1e-300;
  p.backgroundImageOffsetY = std::numeric_limits<double>::denorm_min();
  p.items = {
      DMGItem{
          .id = kItemId, .sourcePath = "/a/App.app", .displayName = "App.app", .x = 169, .y = 170},
      DMGItem::applicationsLink({450, 170}),
      DMGItem{.displayName = "hidden", .x = 1e300, .y = -0.0, .hidden = true}};
  p.overlayImages = {DMGOverlayImage{.sourcePath = "/x/arrow.png",
                                     .builtInArrowID = "arrow.1",
                                     .x = 1,
                                     .y = 2,
                                     .width = 3,
                                     .height = 4,
                                     .originalWidth = 5,
                                     .originalHeight = 6},
                     DMGOverlayImage{.sourcePath = "/x/mine.png", .width = 10, .height = 10}};
  DMGTextOverlay text;
  text.text = "Line 1\nLine 2\ttab";
  text.horizontalAlignment = TextHorizontalAlignment::justified;
  text.verticalAlignment = TextVerticalAlignment::bottom;
  text.shadowEnabled = true;
  text.color = {0.2, 0.4, 0.6, 0.8};
  text.setBounds({10, 20, 200, 40});
  p.textOverlays = {text};
  p.licenseEnabled = true;
  p.licenseText = "You may.";
  p.imageSizeAutomatic = false;
  p.manualSizeMB = std::numeric_limits<qint64>::max();
  p.encryption = ImageEncryption::aes256;
  p.encryptionPassword = "s3cret";
  p.internetEnabled = true;
  p.signingMode = SigningMode::signAndNotarize;
  p.codeSignIdentity = "Developer ID Application: Me";
  p.notaryProfile = "notary";
  p.iconUsesTopLeftCoords = true;
  return p;
}

QByteArray encoded(const DMGProject &project) {
  const auto bytes = ProjectFile::encode(project);
  EXPECT_TRUE(bytes);
  return bytes.value_or(QByteArray());
}

QStringList memberNames(const JsonValue &object) {
  QStringList names;
  for (const auto &member : object.members)
    names << member.name;
  return names;
}

void expectSortedEverywhere(const JsonValue &value) {
  const QStringList names = memberNames(value);
  QStringList sorted = names;
  sorted.sort();
  EXPECT_EQ(names, sorted);
  for (const auto &member : value.members)
    expectSortedEverywhere(member.value);
  for (const auto &element : value.elements)
    expectSortedEverywhere(element);
}

} // namespace

TEST(ProjectFile, roundTripKeepsEveryFieldButThePassword) {
  const DMGProject project = richProject();
  const QByteArray bytes = encoded(project);
  ProjectFileError error;
  const auto back = ProjectFile::decode(bytes, &error);
  ASSERT_TRUE(back) << error.description().toStdString();
  EXPECT_TRUE(back->encryptionPassword.isEmpty());
  DMGProject expected = project;
  expected.encryptionPassword.clear();
  EXPECT_EQ(*back, expected);
  EXPECT_EQ(encoded(*back), bytes);
  EXPECT_EQ(project.encryptionPassword, "s3cret");
}

TEST(ProjectFile, writtenForm) {
  const QByteArray bytes = encoded(richProject());
  const auto doc = JsonValue::parse(bytes, nullptr);
  ASSERT_TRUE(doc);
  EXPECT_EQ(memberNames(*doc),
            QString("backgroundColor backgroundImageFit backgroundImageOffsetX "
                    "backgroundImageOffsetY backgroundImagePath backgroundImageScale "
                    "backgroundKind codeSignIdentity encryption encryptionPassword filesystem "
                    "format gradientAngle gradientEnd gradientStart iconSize "
                    "iconUsesTopLeftCoords imageSizeAutomatic internetEnabled items "
                    "labelOnBottom licenseEnabled licenseText manualSizeMB notaryProfile "
                    "overlayImages showIconPreview showItemInfo showSidebar signingMode "
                    "textOverlays textSize volumeIconPath volumeName windowHeight windowLeft "
                    "windowTop windowWidth")
                .split(' '));
  expectSortedEverywhere(*doc);
  EXPECT_EQ(memberNames(doc->member("overlayImages")->elements[0]).first(), "builtInArrowID");
  EXPECT_FALSE(doc->member("overlayImages")->elements[1].member("builtInArrowID"));
  EXPECT_EQ(doc->member("encryptionPassword")->string, "");
  EXPECT_EQ(doc->member("items")->elements[0].member("id")->string,
            "6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B");
  EXPECT_EQ(doc->member("format")->string, "ULFO");
  EXPECT_TRUE(doc->member("manualSizeMB")->integerLiteral);
  // Pretty-printed: one member per line, nested values indented.
  EXPECT_TRUE(bytes.startsWith("{\n    \"backgroundColor\": {\n        \"a\": "));
  EXPECT_TRUE(bytes.contains("\n    \"windowHeight\": 400,\n"));
}

TEST(ProjectFile, nonFiniteNumbersFailTheWholeEncoding) {
  struct Case {
    void (*spoil)(DMGProject &);
    const char *path;
  } cases[] = {
      {[](DMGProject &p) { p.windowWidth = NAN; }, "windowWidth"},
      {[](DMGProject &p) { p.items[1].x = INFINITY; }, "items[1].x"},
      {[](DMGProject &p) { p.textOverlays[0].shadowColor.g = -INFINITY; },
       "textOverlays[0].shadowColor.g"},
      {[](DMGProject &p) { p.backgroundColor.a = NAN; }, "backgroundColor.a"},
  };
  for (const Case &c : cases) {
    DMGProject project = richProject();
    c.spoil(project);
    ProjectFileError error;
    EXPECT_FALSE(ProjectFile::encode(project, &error));
    EXPECT_EQ(error.kind, ProjectFileError::Kind::invalidValue);
    EXPECT_EQ(error.codingPath, c.path);
  }

  QTemporaryDir dir;
  const QString path = dir.filePath("p.velmora");
  ASSERT_TRUE(ProjectFile::write(richProject(), path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  DMGProject broken = richProject();
  broken.gradientAngle = NAN;
  EXPECT_FALSE(ProjectFile::write(broken, path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.velmora"});
}

TEST(ProjectFile, readingFollowsTheFailureRules) {
  using Kind = ProjectFileError::Kind;
  struct Case {
    const char *from;
    const char *to;
    std::optional<Kind> kind; // none: the file still reads
    const char *path;
  } cases[] = {
      {"\n    \"iconUsesTopLeftCoords\": true,", "", Kind::missing, "iconUsesTopLeftCoords"},
      {"\"windowHeight\": 400", "\"windowHeight\": null", Kind::missing, "windowHeight"},
      {"\"windowHeight\": 400", "\"windowHeight\": \"400\"", Kind::malformed, "windowHeight"},
      {"\"windowHeight\": 400", "\"windowHeight\": 4e2", std::nullopt, ""},
      {"\"windowHeight\": 400", "\"windowHeight\": 400, \"extra\": [1]", std::nullopt, ""},
      {"\"manualSizeMB\": 9223372036854775807", "\"manualSizeMB\": 100.5", Kind::malformed,
       "manualSizeMB"},
      {"\"manualSizeMB\": 9223372036854775807", "\"manualSizeMB\": 100.0", Kind::malformed,
       "manualSizeMB"},
      {"\"manualSizeMB\": 9223372036854775807", "\"manualSizeMB\": 1e2", Kind::malformed,
       "manualSizeMB"},
      {"\"manualSizeMB\": 9223372036854775807", "\"manualSizeMB\": 9223372036854775808",
       Kind::malformed, "manualSizeMB"},
      {"\"manualSizeMB\": 9223372036854775807", "\"manualSizeMB\": -5", std::nullopt, ""},
      {"\"labelOnBottom\": false", "\"labelOnBottom\": 0", Kind::malformed, "labelOnBottom"},
      {"\"format\": \"ULFO\"", "\"format\": \"ulfo\"", Kind::malformed, "format"},
      {"\"filesystem\": \"APFS\"", "\"filesystem\": \" APFS\"", Kind::malformed, "filesystem"},
      {"\"backgroundKind\": \"image\"", "\"backgroundKind\": \"Image\"", Kind::malformed,
       "backgroundKind"},
      {"\"verticalAlignment\": \"bottom\"", "\"verticalAlignment\": \"Bottom\"", Kind::malformed,
       "textOverlays[0].verticalAlignment"},
      {"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B", "6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b", std::nullopt,
       ""},
      {"\"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B\"", "\"{6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B}\"",
       Kind::malformed, "items[0].id"},
      {"\"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B\"", "\"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5BXX\"",
       Kind::malformed, "items[0].id"},
      {"\"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B\"", "\"6F1C2A3B4D5E4F608A9B0C1D2E3F4A5B\"",
       Kind::malformed, "items[0].id"},
      {"\"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B\"", "17", Kind::malformed, "items[0].id"},
      {"\"x\": 169,", "", Kind::missing, "items[0].x"},
      {"\"builtInArrowID\": \"arrow.1\"", "\"builtInArrowID\": null", std::nullopt, ""},
      {"\"builtInArrowID\": \"arrow.1\"", "\"builtInArrowID\": 5", Kind::malformed,
       "overlayImages[0].builtInArrowID"},
      {"\"items\": [", "\"items\": {\"a\": [", Kind::malformed, ""},
      {"\"textOverlays\": [", "\"textOverlays\": [7, ", Kind::malformed, "textOverlays[0]"},
      {"\"encryptionPassword\": \"\"", "\"encryptionPassword\": \"kept\"", std::nullopt, ""},
  };
  const QByteArray valid = encoded(richProject());
  for (const Case &c : cases) {
    QByteArray text = valid;
    ASSERT_TRUE(text.contains(c.from)) << c.from;
    text.replace(c.from, c.to);
    ProjectFileError error;
    const auto project = ProjectFile::decode(text, &error);
    if (!c.kind) {
      EXPECT_TRUE(project) << c.to << ": " << error.description().toStdString();
      continue;
    }
    EXPECT_FALSE(project) << c.to;
    EXPECT_EQ(error.kind, *c.kind) << c.to;
    if (*c.path) {
      EXPECT_EQ(error.codingPath, c.path) << c.to;
    }
    EXPECT_FALSE(error.description().isEmpty());
  }
}

TEST(ProjectFile, valuesAreTakenAsFound) {
  QByteArray text = encoded(richProject());
  text.replace("\"encryptionPassword\": \"\"", "\"encryptionPassword\": \"kept\"");
  text.replace("\"windowHeight\": 400", "\"windowHeight\": 600");
  text.replace("\"builtInArrowID\": \"arrow.1\",", "");
  text.replace("\"manualSizeMB\": 9223372036854775807", "\"manualSizeMB\": -5");
  const auto project = ProjectFile::decode(text);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->encryptionPassword, "kept");
  EXPECT_EQ(project->windowHeight, 600.0);
  EXPECT_FALSE(project->overlayImages[0].builtInArrowID);
  EXPECT_EQ(project->manualSizeMB, -5);
  EXPECT_TRUE(project->iconUsesTopLeftCoords);
  EXPECT_EQ(project->backgroundColor.r, 1.5);
}

TEST(ProjectFile, documentLevelFaultsAreMalformed) {
  for (const QByteArray &text : {QByteArray("[]"), QByteArray("\"project\""), QByteArray("null"),
                                 QByteArray(""), QByteArray("{\"volumeName\": \"\xFF\"}"),
                                 QByteArray("{"), QByteArray("\xFE\xFF\0{\0}", 6)}) {
    ProjectFileError error;
    EXPECT_FALSE(ProjectFile::decode(text, &error)) << text.toStdString();
    EXPECT_EQ(error.kind, ProjectFileError::Kind::malformed);
    EXPECT_TRUE(error.codingPath.isEmpty());
    EXPECT_FALSE(error.description().isEmpty());
  }
}

TEST(ProjectFile, readRefusesWhatIsNoSmallRegularFile) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QFile huge(dir.filePath("huge.velmora"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  ASSERT_TRUE(huge.resize(ProjectFile::maximumFileSize + 1));
  huge.close();
  for (const QString &path : {dir.path(), fifo, dir.filePath("absent.velmora"), huge.fileName()}) {
    ProjectFileError error;
    EXPECT_FALSE(ProjectFile::read(path, &error)) << path.toStdString();
    EXPECT_EQ(error.kind, ProjectFileError::Kind::fileAccess);
    EXPECT_TRUE(error.description().contains(path));
  }

  const QString path = dir.filePath("good.velmora");
  ASSERT_TRUE(ProjectFile::write(richProject(), path));
  ProjectFileError error;
  const auto back = ProjectFile::read(path, &error);
  ASSERT_TRUE(back) << error.description().toStdString();
  EXPECT_EQ(back->items[0].id, kItemId);

  ProjectFileError writeError;
  EXPECT_FALSE(
      ProjectFile::write(richProject(), dir.filePath("no/such/dir/p.velmora"), &writeError));
  EXPECT_EQ(writeError.kind, ProjectFileError::Kind::fileAccess);
}

// A failed save says which file it could not write, and why.
TEST(ProjectFile, writeFailureNamesTheFileAndTheCause) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("folder.velmora");
  ASSERT_TRUE(QDir().mkpath(folder));
  const struct {
    QString path, cause;
  } cases[] = {
      {dir.filePath("no/such/dir/p.velmora"), "No such file or directory"},
      {folder, "directory"},
  };
  for (const auto &c : cases) {
    ProjectFileError error;
    EXPECT_FALSE(ProjectFile::write(richProject(), c.path, &error)) << c.path.toStdString();
    EXPECT_EQ(error.kind, ProjectFileError::Kind::fileAccess);
    const QString text = error.description();
    EXPECT_TRUE(text.contains(c.path)) << text.toStdString();
    EXPECT_TRUE(text.contains(c.cause)) << text.toStdString();
  }
}

// A lone UTF-16 surrogate has no UTF-8 form: it is saved as U+FFFD, and the file reads back.
TEST(ProjectFile, unpairedSurrogatesAreSavedAsReplacementCharacters) {
  QTemporaryDir dir;
  const QString path = dir.filePath("surrogates.velmora");
  const QChar high(0xD83D), low(0xDE00), fffd(QChar::ReplacementCharacter);
  const struct {
    QString written, read;
  } cases[] = {
      {QString("a") + high + "b", QString("a") + fffd + "b"},
      {QString(low) + "x", QString(fffd) + "x"},
      {QString("x") + high, QString("x") + fffd},
      {QString(low) + high, QString(fffd) + fffd},
      {QString(high) + low, QString(high) + low}, // a pair is one character, kept
  };
  for (const auto &c : cases) {
    DMGProject project = richProject();
    project.volumeName = c.written;
    project.licenseText = c.written;
    project.items[0].displayName = c.written;
    project.textOverlays[0].text = c.written;
    ASSERT_TRUE(ProjectFile::write(project, path));
    ProjectFileError error;
    const auto back = ProjectFile::read(path, &error);
    ASSERT_TRUE(back) << error.description().toStdString();
    EXPECT_EQ(back->volumeName, c.read);
    EXPECT_EQ(back->licenseText, c.read);
    EXPECT_EQ(back->items[0].displayName, c.read);
    EXPECT_EQ(back->textOverlays[0].text, c.read);
  }
}

// Files saved before lone surrogates were written as U+FFFD hold them as escapes; each reads
// as U+FFFD, as saving writes it now.
TEST(ProjectFile, loneSurrogateEscapesReadAsReplacementCharacters) {
  const QChar fffd(QChar::ReplacementCharacter);
  const struct {
    const char *escaped;
    QString read;
  } cases[] = {
      {R"(A\ud800B)", QString("A") + fffd + "B"},
      {R"(\udc00x)", QString(fffd) + "x"},
      {R"(x\uDBFF)", QString("x") + fffd},
      {R"(\ud800\u0041)", QString(fffd) + "A"},
      {R"(\ud800\ud83d\ude00)", QString(fffd) + QChar(0xD83D) + QChar(0xDE00)},
      {R"(\ude00\ud83d)", QString(fffd) + fffd},
      {R"(\ud83d\ude00)", QString(QChar(0xD83D)) + QChar(0xDE00)},
  };
  DMGProject project = richProject();
  project.volumeName = QStringLiteral("@NAME@");
  const std::optional<QByteArray> file = ProjectFile::encode(project);
  ASSERT_TRUE(file);
  for (const auto &c : cases) {
    ProjectFileError error;
    const auto back = ProjectFile::decode(QByteArray(*file).replace("@NAME@", c.escaped), &error);
    ASSERT_TRUE(back) << c.escaped << ": " << error.description().toStdString();
    EXPECT_EQ(back->volumeName, c.read) << c.escaped;
  }
}

// A save that runs out of space names the cause and leaves the file as it was.
TEST(ProjectFile, fullDiskOnSaveNamesTheCause) {
  QTemporaryDir dir;
  const QString small = dir.filePath("small");
  ASSERT_TRUE(QDir().mkpath(small));
  if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  const QString path = small + "/p.velmora";
  ASSERT_TRUE(ProjectFile::write(richProject(), path));
  const QByteArray before = [&] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  DMGProject big = richProject();
  big.licenseText = QString(300 * 1024, u'x');
  ProjectFileError error;
  const bool written = ProjectFile::write(big, path, &error);
  QFile file(path);
  const QByteArray after = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  file.close();
  const QStringList left =
      QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  ::umount(QFile::encodeName(small).constData());
  EXPECT_FALSE(written);
  EXPECT_EQ(error.kind, ProjectFileError::Kind::fileAccess);
  EXPECT_TRUE(error.description().contains("No space left on device"))
      << error.description().toStdString();
  EXPECT_EQ(after, before);
  EXPECT_EQ(left, QStringList{"p.velmora"});
}
