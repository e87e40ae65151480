// LZFSE (ULFO) and encrypted images made by the hdiutil stand-in, checked with readers we did
// not write: 7-Zip for the images, openssl and vfdecrypt (dmg2img) for the encryption.
#include "support/encryptionkeys.h"
#include "support/testenv.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Result {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

Result run(const QString &program, const QStringList &args, const QByteArray &input = {}) {
  QProcess p;
  p.start(program, args);
  Result r;
  if (!p.waitForStarted())
    return r;
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(120000);
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

Result hdiutil(const QStringList &args, const QByteArray &input = {}) {
  return run(TestEnv::toolsDir() + "/hdiutil", args, input);
}

// The expanded volume of an image, as 7-Zip reads it.
QByteArray volumeBy7zip(const QString &image) {
  const Result r = run("7zz", {"x", "-so", "-tdmg", image});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

void expect7zipTestsClean(const QString &image) {
  for (const QStringList &args : {QStringList{"t", "-tdmg", image}, QStringList{"t", image}}) {
    const Result r = run("7zz", args);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Everything is Ok")) << r.out.toStdString();
    EXPECT_FALSE(r.out.toLower().contains("warning")) << r.out.toStdString();
    EXPECT_FALSE(r.out.toLower().contains("error")) << r.out.toStdString();
  }
}

class UlfoAndEncryptedImages : public ::testing::Test {
protected:
  // One read/write image of a small tree for all tests: text that compresses, random bytes
  // that do not (kept raw), several chunks, a nested folder, a non-ASCII name and a link.
  static void SetUpTestSuite() {
    sDir = new QTemporaryDir;
    const QString stage = sDir->path() + "/stage";
    QDir().mkpath(stage + "/Docs/deeper");
    QByteArray text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
      text += "Line " + QByteArray::number(i) + " of the read-me, with some words in it.\n";
    writeFile(stage + "/Docs/ReadMe.txt", text);
    QByteArray noise(1536 * 1024, 0);
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    writeFile(stage + "/App.bin", noise);
    writeFile(stage + "/Docs/deeper/Café.txt", "accents\n");
    QFile::link("/Applications", stage + "/Applications");
    const Result r =
        hdiutil({"create", "-srcfolder", stage, "-volname", "Ulfo Test", "-fs", "HFS+", "-fsargs",
                 "-c c=64,a=16,e=16", "-format", "UDRW", "-size", "32m", path("temp.dmg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  }
  static void TearDownTestSuite() {
    delete sDir;
    sDir = nullptr;
  }
  static QString path(const QString &name) { return sDir->path() + "/" + name; }

  static Result convert(const QString &format, const QString &output, const QStringList &more = {},
                        const QByteArray &input = {}) {
    return hdiutil(QStringList{"convert", path("temp.dmg"), "-format", format, "-o", path(output)} +
                       more,
                   input);
  }

  // Attaches `image`, compares two files and the link with the stage, and detaches.
  static void expectAttachedContents(const QString &image, const QStringList &more = {},
                                     const QByteArray &input = {}) {
    const Result r =
        hdiutil(QStringList{"attach", image, "-noautoopen", "-nobrowse"} + more, input);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> fields = r.out.trimmed().split('\t');
    ASSERT_EQ(fields.size(), 3) << r.out.toStdString();
    const QString device = QString(fields[0]).trimmed();
    const QString mount = QString(fields[2]).trimmed();
    const QString stage = path("stage");
    EXPECT_EQ(readFile(mount + "/App.bin"), readFile(stage + "/App.bin"));
    EXPECT_EQ(readFile(mount + "/Docs/ReadMe.txt"), readFile(stage + "/Docs/ReadMe.txt"));
    // The volume stores names decomposed, so look the file up by its composed form.
    const QStringList deeper = QDir(mount + "/Docs/deeper").entryList(QDir::Files);
    ASSERT_EQ(deeper.size(), 1);
    EXPECT_EQ(deeper[0].normalized(QString::NormalizationForm_C), "Café.txt");
    EXPECT_EQ(readFile(mount + "/Docs/deeper/" + deeper[0]), "accents\n");
    EXPECT_EQ(QFile::symLinkTarget(mount + "/Applications"), "/Applications");
    const Result d = hdiutil({"detach", device});
    EXPECT_EQ(d.exitCode, 0) << d.err.toStdString();
  }

  static QTemporaryDir *sDir;
};

QTemporaryDir *UlfoAndEncryptedImages::sDir = nullptr;

} // namespace

TEST_F(UlfoAndEncryptedImages, UlfoPasses7zipAndHoldsTheUdzoVolume) {
  ASSERT_EQ(convert("UDZO", "zlib.dmg", {"-imagekey", "zlib-level=9"}).exitCode, 0);
  const Result r = convert("ULFO", "lzfse.dmg");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

  expect7zipTestsClean(path("lzfse.dmg"));
  const Result list = run("7zz", {"l", "-slt", "-tdmg", path("lzfse.dmg")});
  EXPECT_TRUE(list.out.contains("LZFSE")) << list.out.toStdString();
  const QByteArray volume = volumeBy7zip(path("lzfse.dmg"));
  EXPECT_EQ(volume.size(), 32 * 1024 * 1024);
  EXPECT_TRUE(volume == volumeBy7zip(path("zlib.dmg")));
  EXPECT_LT(QFileInfo(path("lzfse.dmg")).size(), 6 * 1024 * 1024);
  expectAttachedContents(path("lzfse.dmg"));
}

TEST_F(UlfoAndEncryptedImages, Aes128ImageDecryptsWithVfdecryptAndTheRawKey) {
  const QByteArray passphrase = "correct horse battery";
  const Result r =
      convert("UDZO", "aes128.dmg",
              {"-imagekey", "zlib-level=9", "-encryption", "AES-128", "-stdinpass"}, passphrase);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(r.out.contains(passphrase) || r.err.contains(passphrase));
  const QByteArray image = readFile(path("aes128.dmg"));
  ASSERT_TRUE(image.startsWith("encrcdsa"));
  EXPECT_FALSE(image.contains(passphrase));

  const auto [aes, hmac] = EncryptionKeys::unwrap(image, passphrase);
  const Result v = run("vfdecrypt", {"-i", path("aes128.dmg"), "-o", path("decrypted.dmg"), "-k",
                                     (aes + hmac).toHex()});
  ASSERT_EQ(v.exitCode, 0) << v.err.toStdString();
  expect7zipTestsClean(path("decrypted.dmg"));
  ASSERT_EQ(convert("UDZO", "plain.dmg").exitCode, 0);
  EXPECT_TRUE(volumeBy7zip(path("decrypted.dmg")) == volumeBy7zip(path("plain.dmg")));
}

TEST_F(UlfoAndEncryptedImages, EncryptedImagesAttachWithTheirPassphraseOnly) {
  for (const char *cipher : {"AES-128", "AES-256"}) {
    const QString name = QString("enc-%1.dmg").arg(cipher);
    const QByteArray passphrase = "  spaces count ";
    ASSERT_EQ(convert("ULFO", name, {"-encryption", cipher, "-stdinpass"}, passphrase).exitCode, 0);
    expectAttachedContents(path(name), {"-stdinpass"}, passphrase);

    for (const QByteArray &wrong : {QByteArray("spaces count"), QByteArray("nope")}) {
      const Result r = hdiutil({"attach", path(name), "-stdinpass"}, wrong);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(r.err.startsWith("hdiutil: attach failed - "));
      EXPECT_TRUE(r.err.contains("Authentication error: wrong passphrase")) << r.err.toStdString();
      EXPECT_FALSE(r.err.contains(wrong) || r.out.contains(wrong));
      EXPECT_TRUE(r.out.isEmpty());
    }
    // The right passphrase over a damaged key record: the key unwraps, the image does not
    // decrypt, and the message says which two things may be wrong.
    QByteArray damaged = readFile(path(name));
    damaged[int(EncryptionKeys::be32(damaged, 0x4C + 8)) + 104] ^=
        1; // the wrapped keys' first byte
    writeFile(path("damaged-key.dmg"), damaged);
    const Result key = hdiutil({"attach", path("damaged-key.dmg"), "-stdinpass"}, passphrase);
    EXPECT_EQ(key.exitCode, 1);
    EXPECT_TRUE(key.err.contains("Authentication error: wrong passphrase or damaged key"))
        << key.err.toStdString();
    EXPECT_FALSE(key.err.contains("no UDIF trailer")) << key.err.toStdString();
    const Result bare = hdiutil({"attach", path(name)});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_TRUE(bare.err.contains("-stdinpass")) << bare.err.toStdString();
    // Only the header is looked at; the image stays as it was.
    const QByteArray before = readFile(path(name));
    EXPECT_EQ(hdiutil({"internet-enable", "-yes", path(name)}).exitCode, 0);
    EXPECT_TRUE(readFile(path(name)) == before);
  }
}

TEST_F(UlfoAndEncryptedImages, EncryptionNeedsAPassphraseOnStandardInput) {
  struct Case {
    QStringList args;
    QByteArray input;
    const char *error;
  } cases[] = {
      {{"-encryption", "AES-128", "-stdinpass"}, "", "no passphrase on standard input"},
      {{"-encryption", "AES-128", "-stdinpass"},
       QByteArray("\0tail", 5),
       "no passphrase on standard input"},
      {{"-encryption", "AES-256"}, "secret", "-encryption needs -stdinpass"},
      {{"-encryption", "AES-192", "-stdinpass"}, "secret", "invalid encryption AES-192"},
      {{"-encryption", "AES-128", "-passphrase", "secret"}, "", "unknown option -passphrase"},
  };
  for (const Case &c : cases) {
    const Result r = convert("UDZO", "refused.dmg", c.args, c.input);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("refused.dmg"))) << c.error;
  }
  // Nothing half-written is left beside the output either.
  EXPECT_TRUE(QDir(sDir->path()).entryList(QDir::Hidden | QDir::Files).filter("refused").isEmpty());
}

TEST_F(UlfoAndEncryptedImages, EncryptedReadWriteImageAttachesReadOnly) {
  ASSERT_EQ(convert("UDRW", "rw.dmg", {"-encryption", "AES-128", "-stdinpass"}, "rw").exitCode, 0);
  const QByteArray before = readFile(path("rw.dmg"));
  const Result r = hdiutil({"attach", path("rw.dmg"), "-readwrite", "-stdinpass"}, "rw");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("encrypted images attach read-only")) << r.err.toStdString();
  expectAttachedContents(path("rw.dmg"), {"-stdinpass"}, "rw");
  EXPECT_TRUE(readFile(path("rw.dmg")) == before);
}
