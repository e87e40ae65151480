// Whole builds with the real tool stand-ins: the same project as UDZO, ULFO and encrypted
// ULFO, the images read back by 7-Zip and by our own attach.
#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "model/dmgproject.h"
#include "render/builtinarrowlibrary.h"
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// Every file and link under `root` but .DS_Store: relative path → contents, or "(link)" for a link
// (7-Zip rewrites absolute link targets into its output folder).
std::map<QString, QByteArray> tree(const QString &root) {
  std::map<QString, QByteArray> out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString name = QDir(root).relativeFilePath(path);
    const QFileInfo info(path);
    // The background alias in .DS_Store names each volume's own creation date.
    if (info.fileName() == ".DS_Store")
      continue;
    if (info.isSymLink()) {
      out[name] = "(link)";
    } else if (info.isFile()) {
      QFile f(path);
      out[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
  }
  return out;
}

int run(const QString &program, const QStringList &args, const QByteArray &input = {},
        QByteArray *output = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted())
    return -1;
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(120000);
  if (output)
    *output = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class DMGBuilderFormats : public ::testing::Test {
protected:
  void SetUp() override {
    const QString app = mDir.path() + "/src/Demo.app/Contents";
    QDir().mkpath(app + "/MacOS");
    QFile exe(app + "/MacOS/Demo");
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    for (int i = 0; i < 40000; ++i)
      exe.write("machine code, more or less " + QByteArray::number(i * 7919 % 10007) + "\n");
    exe.close();
    DMGItem item;
    item.sourcePath = mDir.path() + "/src/Demo.app";
    item.displayName = "Demo.app";
    item.x = 160;
    item.y = 180;
    mProject = DMGProject::templateProject(BuiltInArrowLibrary::defaultArrowPath(), "Formats",
                                           QList<DMGItem>{item});
  }

  // Builds the project into `name`; the build log, or a failure.
  QStringList build(const QString &name) {
    QStringList log;
    DMGBuilder builder([&log](const QString &line) { log.append(line); },
                       [](std::chrono::milliseconds) {});
    try {
      builder.build(mProject, QUrl::fromLocalFile(path(name)));
    } catch (const BuildError &error) {
      ADD_FAILURE() << error.message().toStdString() << "\n" << log.join("\n").toStdString();
    }
    return log;
  }

  // The image's files as 7-Zip unpacks them (the volume name is the top folder).
  std::map<QString, QByteArray> unpackedBy7zip(const QString &image) {
    const QString out = path(image + ".files");
    QByteArray text;
    EXPECT_EQ(run("7zz", {"x", "-y", "-o" + out, path(image)}, {}, &text), 0) << text.toStdString();
    EXPECT_FALSE(text.toLower().contains("warning")) << text.toStdString();
    return tree(out);
  }

  QString path(const QString &name) const { return mDir.path() + "/" + name; }

  QTemporaryDir mDir;
  DMGProject mProject;
};

} // namespace

TEST_F(DMGBuilderFormats, UlfoAndEncryptedBuildsHoldWhatTheUdzoBuildHolds) {
  mProject.format = DMGFormat::compressed;
  build("zlib.dmg");
  mProject.format = DMGFormat::compressedLZFSE;
  build("lzfse.dmg");
  const auto udzo = unpackedBy7zip("zlib.dmg");
  ASSERT_TRUE(udzo.count("Formats/Demo.app/Contents/MacOS/Demo"));
  EXPECT_EQ(udzo.at("Formats/Applications"), "(link)");
  EXPECT_EQ(unpackedBy7zip("lzfse.dmg"), udzo);
  QByteArray test;
  EXPECT_EQ(run("7zz", {"t", path("lzfse.dmg")}, {}, &test), 0);
  EXPECT_TRUE(test.contains("Everything is Ok")) << test.toStdString();

  mProject.encryption = ImageEncryption::aes256;
  mProject.encryptionPassword = "pass phrase 256";
  const QStringList log = build("encrypted.dmg");
  EXPECT_FALSE(log.join("\n").contains("pass phrase")) << log.join("\n").toStdString();
  QFile image(path("encrypted.dmg"));
  ASSERT_TRUE(image.open(QIODevice::ReadOnly));
  EXPECT_EQ(image.read(8), "encrcdsa");

  QByteArray attached;
  ASSERT_EQ(run(TestEnv::toolsDir() + "/hdiutil",
                {"attach", path("encrypted.dmg"), "-stdinpass", "-noautoopen", "-nobrowse"},
                "pass phrase 256", &attached),
            0);
  const QList<QByteArray> fields = attached.trimmed().split('\t');
  ASSERT_EQ(fields.size(), 3);
  std::map<QString, QByteArray> mounted;
  const QString mountPoint = QString(fields[2]).trimmed();
  for (const auto &[name, bytes] : tree(mountPoint))
    mounted["Formats/" + name] = bytes;
  EXPECT_EQ(std::filesystem::read_symlink((mountPoint + "/Applications").toStdString()),
            "/Applications");
  EXPECT_EQ(mounted, udzo);
  EXPECT_EQ(run(TestEnv::toolsDir() + "/hdiutil", {"detach", QString(fields[0]).trimmed()}), 0);
}
