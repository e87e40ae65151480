#include "diskimage/encrypted/encryptedfile.h"
#include "diskimage/io/error.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unistd.h>

using namespace diskimage::encrypted;
using diskimage::Error;

namespace {

using Bytes = std::vector<uint8_t>;

SecretBytes secret(const std::string &text) {
  return SecretBytes(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

Bytes payload(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto &b : out)
    b = uint8_t(rng() % 7 == 0 ? 0 : rng()); // some zeros, like a real image
  return out;
}

// Writes `data` in pieces of odd sizes and in shuffled order, as a parallel writer would.
void writeShuffled(EncryptedFile &file, const Bytes &data, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::pair<size_t, size_t>> pieces;
  for (size_t at = 0; at < data.size();) {
    const size_t n = std::min(data.size() - at, size_t(1 + rng() % 70000));
    pieces.emplace_back(at, n);
    at += n;
  }
  std::shuffle(pieces.begin(), pieces.end(), rng);
  for (auto [at, n] : pieces)
    file.write(at, std::span(data).subspan(at, n));
}

Bytes readAll(EncryptedFile &file) {
  Bytes out(file.size());
  file.read(0, out);
  return out;
}

QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

uint32_t be32(const QByteArray &b, int at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

// Runs a tool with `input` on its standard input; its standard output, or a failure.
QByteArray run(const QString &program, const QStringList &args, const QByteArray &input = {}) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted()) {
    ADD_FAILURE() << "cannot start " << program.toStdString();
    return {};
  }
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(60000);
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                             << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput();
}

// The image's AES and HMAC keys, unwrapped with the openssl command-line tool alone:
// PBKDF2-HMAC-SHA1 of the passphrase, then 3DES-EDE-CBC over the key blob.
std::pair<QByteArray, QByteArray> keysByOpenssl(const QByteArray &image,
                                                const QByteArray &passphrase) {
  const int rec = int(be32(image, 0x4C + 8));
  const uint32_t iterations = be32(image, rec + 8);
  const QByteArray salt = image.mid(rec + 16, int(be32(image, rec + 12)));
  const QByteArray iv = image.mid(rec + 52, int(be32(image, rec + 48)));
  const QByteArray blob = image.mid(rec + 104, int(be32(image, rec + 100)));
  const QByteArray derived =
      run("openssl", {"kdf", "-keylen", "24", "-kdfopt", "digest:SHA1", "-kdfopt",
                      "hexpass:" + passphrase.toHex(), "-kdfopt", "hexsalt:" + salt.toHex(),
                      "-kdfopt", "iter:" + QString::number(iterations), "PBKDF2"})
          .trimmed()
          .replace(":", "");
  const QByteArray plain =
      run("openssl", {"enc", "-d", "-des-ede3-cbc", "-K", derived, "-iv", iv.toHex()}, blob);
  const int aesSize = int(be32(image, 0x18) / 8);
  EXPECT_EQ(plain.mid(aesSize + 20), QByteArray("CKIE", 5));
  return {plain.left(aesSize), plain.mid(aesSize, 20)};
}

class EncryptedFileTest : public ::testing::Test {
protected:
  QString path(const char *name) const { return mDir.path() + "/" + name; }
  QTemporaryDir mDir;
};

} // namespace

TEST_F(EncryptedFileTest, RoundTripsWithAes128AndAes256) {
  for (uint32_t bits : {128u, 256u}) {
    const Bytes data = payload(300000 + 123, bits);
    const std::string file = path("image.dmg").toStdString();
    {
      auto image = EncryptedFile::create(file, bits, secret("pass word"), 1000);
      writeShuffled(*image, data, bits);
      image->finish();
    }
    auto image = EncryptedFile::open(file, secret("pass word"));
    EXPECT_EQ(image->header().keyBits, bits);
    ASSERT_EQ(image->size(), data.size());
    EXPECT_EQ(readAll(*image), data) << bits;
    Bytes piece(777);
    image->read(100001, piece);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + 100001));
    EXPECT_THROW(image->read(data.size() - 10, piece), Error);
    EXPECT_THROW(image->write(0, piece), Error);
  }
}

TEST_F(EncryptedFileTest, RefusesWrongAndEmptyPassphrases) {
  const std::string file = path("image.dmg").toStdString();
  {
    auto image = EncryptedFile::create(file, 128, secret("right"), 1000);
    image->write(0, payload(4096, 1));
    image->finish();
  }
  for (const char *wrong : {"wrong", "righ", "right\n", "Right"}) {
    try {
      EncryptedFile::open(file, secret(wrong));
      ADD_FAILURE() << "opened with " << wrong;
    } catch (const Error &e) {
      EXPECT_STREQ(e.what(), kWrongPassphrase);
    }
  }
  EXPECT_THROW(EncryptedFile::create(path("b.dmg").toStdString(), 128, SecretBytes(), 1000), Error);
  EXPECT_THROW(EncryptedFile::create(path("b.dmg").toStdString(), 192, secret("x"), 1000), Error);
}

TEST_F(EncryptedFileTest, UsesFreshSaltAndKeysForEveryImage) {
  const Bytes data = payload(2048, 2);
  for (const char *name : {"a.dmg", "b.dmg"}) {
    auto image = EncryptedFile::create(path(name).toStdString(), 128, secret("same"), 1000);
    image->write(0, data);
    image->finish();
  }
  const QByteArray a = fileBytes(path("a.dmg")), b = fileBytes(path("b.dmg"));
  EXPECT_TRUE(a.startsWith("encrcdsa"));
  EXPECT_NE(a.mid(0x60, 104 + 48), b.mid(0x60, 104 + 48)); // salt, IV and wrapped keys
  EXPECT_NE(a.mid(4096), b.mid(4096));
  EXPECT_EQ(a.size(), 4096 + 2048);
}

// Independent readers: the keys come out of the header with the openssl tool, and Debian's
// vfdecrypt (dmg2img) decrypts the AES-128 payload with them.
TEST_F(EncryptedFileTest, Aes128ImageDecryptsWithVfdecrypt) {
  const Bytes data = payload(200000 + 77, 3);
  const QString file = path("image.dmg");
  {
    auto image = EncryptedFile::create(file.toStdString(), 128, secret("vf pass"), 2000);
    writeShuffled(*image, data, 3);
    image->finish();
  }
  const auto [aes, hmac] = keysByOpenssl(fileBytes(file), "vf pass");
  run("vfdecrypt", {"-i", file, "-o", path("plain.bin"), "-k", (aes + hmac).toHex()});
  const QByteArray plain = fileBytes(path("plain.bin"));
  EXPECT_EQ(plain, QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size())));
}

// vfdecrypt knows AES-128 only: decrypt some AES-256 blocks with the openssl tool instead,
// each with its IV from HMAC-SHA1 of the block number.
TEST_F(EncryptedFileTest, Aes256BlocksDecryptWithOpenssl) {
  const Bytes data = payload(512 * 9 + 100, 4);
  const QString file = path("image.dmg");
  {
    auto image = EncryptedFile::create(file.toStdString(), 256, secret("256"), 1000);
    image->write(0, data);
    image->finish();
  }
  const QByteArray image = fileBytes(file);
  const auto [aes, hmac] = keysByOpenssl(image, "256");
  ASSERT_EQ(aes.size(), 32);
  for (int block : {0, 5, 9}) {
    const QByteArray number("\0\0\0", 3);
    const QByteArray digest =
        run("openssl",
            {"dgst", "-sha1", "-binary", "-mac", "HMAC", "-macopt", "hexkey:" + hmac.toHex()},
            number + char(block));
    const QByteArray plain = run(
        "openssl",
        {"enc", "-d", "-aes-256-cbc", "-nopad", "-K", aes.toHex(), "-iv", digest.left(16).toHex()},
        image.mid(4096 + 512 * block, 512));
    Bytes want(512, 0);
    std::copy_n(data.begin() + 512 * block, std::min<size_t>(512, data.size() - 512 * block),
                want.begin());
    EXPECT_EQ(plain, QByteArray(reinterpret_cast<const char *>(want.data()), 512)) << block;
  }
}

TEST(Passphrase, ReadsUpToNulOrEndAndRefusesEmptyOrOversized) {
  struct Case {
    std::string input;
    std::string want; // empty: an error
  } cases[] = {
      {"secret", "secret"},
      {std::string("secret\0junk", 11), "secret"},
      {"  spaces and newline \n", "  spaces and newline \n"},
      {std::string(3000, 'p'), std::string(3000, 'p')},
      {"", ""},
      {std::string("\0after", 6), ""},
      {std::string(5000, 'p'), ""},
  };
  for (const auto &c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.input.data(), c.input.size()), ssize_t(c.input.size()));
    close(fds[1]);
    if (c.want.empty()) {
      EXPECT_THROW(readPassphrase(fds[0]), Error) << c.input.size();
    } else {
      const SecretBytes got = readPassphrase(fds[0]);
      EXPECT_EQ(std::string(got.data(), got.data() + got.size()), c.want);
    }
    close(fds[0]);
  }
}
