#include "diskimage/encrypted/encrypteddevice.h"
#include "diskimage/io/error.h"
#include "support/encryptionkeys.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unistd.h>

using namespace diskimage::encrypted;
using diskimage::Error;
using diskimage::FileDevice;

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
void writeShuffled(EncryptedDevice &image, const Bytes &data, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::pair<size_t, size_t>> pieces;
  for (size_t at = 0; at < data.size();) {
    const size_t n = std::min(data.size() - at, size_t(1 + rng() % 70000));
    pieces.emplace_back(at, n);
    at += n;
  }
  std::shuffle(pieces.begin(), pieces.end(), rng);
  for (auto [at, n] : pieces)
    image.writeAt(at, data.data() + at, n);
}

Bytes readAll(const EncryptedDevice &image) {
  Bytes out(image.size());
  image.readAt(0, out.data(), out.size());
  return out;
}

// A new image at `path` holding `data`, written in shuffled pieces.
void makeImage(const QString &path, uint32_t bits, const std::string &passphrase, const Bytes &data,
               uint32_t iterations = 1000) {
  const auto container = FileDevice::create(path.toStdString());
  const auto image = EncryptedDevice::create(*container, bits, secret(passphrase), iterations);
  writeShuffled(*image, data, bits + uint32_t(data.size()));
  image->finish();
}

std::unique_ptr<EncryptedDevice> openImage(const QString &path, const std::string &passphrase) {
  return EncryptedDevice::open(FileDevice::openRead(path.toStdString()), secret(passphrase));
}

QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class EncryptedDeviceTest : public ::testing::Test {
protected:
  QString path(const char *name) const { return mDir.path() + "/" + name; }
  QTemporaryDir mDir;
};

} // namespace

TEST_F(EncryptedDeviceTest, RoundTripsWithAes128AndAes256) {
  for (uint32_t bits : {128u, 256u}) {
    const Bytes data = payload(300000 + 123, bits);
    makeImage(path("image.dmg"), bits, "pass word", data);
    const auto image = openImage(path("image.dmg"), "pass word");
    EXPECT_EQ(image->header().keyBits, bits);
    ASSERT_EQ(image->size(), data.size());
    EXPECT_EQ(readAll(*image), data) << bits;
    Bytes piece(777);
    image->readAt(100001, piece.data(), piece.size());
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + 100001));
    EXPECT_THROW(image->readAt(data.size() - 10, piece.data(), piece.size()), Error);
    EXPECT_THROW(image->writeAt(0, piece.data(), piece.size()), Error);
  }
}

TEST_F(EncryptedDeviceTest, RefusesWrongAndEmptyPassphrases) {
  makeImage(path("image.dmg"), 128, "right", payload(4096, 1));
  EXPECT_NO_THROW(openImage(path("image.dmg"), "right"));
  for (const char *wrong : {"wrong", "righ", "right\n", "Right"}) {
    try {
      openImage(path("image.dmg"), wrong);
      ADD_FAILURE() << "opened with " << wrong;
    } catch (const Error &e) {
      EXPECT_STREQ(e.what(), kWrongPassphrase);
    }
  }
  const auto container = FileDevice::create(path("b.dmg").toStdString());
  EXPECT_THROW(EncryptedDevice::create(*container, 128, SecretBytes(), 1000), Error);
  EXPECT_THROW(EncryptedDevice::create(*container, 192, secret("x"), 1000), Error);
}

TEST_F(EncryptedDeviceTest, UsesFreshSaltAndKeysForEveryImage) {
  const Bytes data = payload(2048, 2);
  for (const char *name : {"a.dmg", "b.dmg"})
    makeImage(path(name), 128, "same", data);
  const QByteArray a = fileBytes(path("a.dmg")), b = fileBytes(path("b.dmg"));
  EXPECT_TRUE(a.startsWith("encrcdsa"));
  EXPECT_NE(a.mid(0x60, 104 + 48), b.mid(0x60, 104 + 48)); // salt, IV and wrapped keys
  EXPECT_NE(a.mid(4096), b.mid(4096));
  EXPECT_EQ(a.size(), 4096 + 2048);
}

// Independent readers: the keys come out of the header with the openssl tool, and Debian's
// vfdecrypt (dmg2img) decrypts the AES-128 payload with them.
TEST_F(EncryptedDeviceTest, Aes128ImageDecryptsWithVfdecrypt) {
  const Bytes data = payload(200000 + 77, 3);
  const QString file = path("image.dmg");
  makeImage(file, 128, "vf pass", data, 2000);
  const auto [aes, hmac] = EncryptionKeys::unwrap(fileBytes(file), "vf pass");
  EncryptionKeys::runChecked("vfdecrypt",
                             {"-i", file, "-o", path("plain.bin"), "-k", (aes + hmac).toHex()});
  const QByteArray plain = fileBytes(path("plain.bin"));
  EXPECT_EQ(plain, QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size())));
}

// vfdecrypt knows AES-128 only: decrypt some AES-256 blocks with the openssl tool instead,
// each with its IV from HMAC-SHA1 of the block number.
TEST_F(EncryptedDeviceTest, Aes256BlocksDecryptWithOpenssl) {
  const Bytes data = payload(512 * 9 + 100, 4);
  const QString file = path("image.dmg");
  makeImage(file, 256, "256", data);
  const QByteArray image = fileBytes(file);
  const auto [aes, hmac] = EncryptionKeys::unwrap(image, "256");
  ASSERT_EQ(aes.size(), 32);
  for (int block : {0, 5, 9}) {
    const QByteArray number("\0\0\0", 3);
    const QByteArray digest = EncryptionKeys::runChecked(
        "openssl",
        {"dgst", "-sha1", "-binary", "-mac", "HMAC", "-macopt", "hexkey:" + hmac.toHex()},
        number + char(block));
    const QByteArray plain = EncryptionKeys::runChecked(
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

TEST_F(EncryptedDeviceTest, RefusesDamagedHeadersClearly) {
  makeImage(path("good.dmg"), 128, "pass", payload(10000, 5));
  const QByteArray good = fileBytes(path("good.dmg"));
  auto patched = [&](int at, const QByteArray &bytes) {
    QByteArray b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  auto be = [](const char *hex) { return QByteArray::fromHex(hex); };
  struct Case {
    const char *name;
    QByteArray bytes;
    const char *error;
  } cases[] = {
      {"version", patched(0x08, be("00000003")), "version 3"},
      {"key bits", patched(0x18, be("000000c0")), "AES key of 192 bits"},
      {"block size", patched(0x34, be("00000000")), "bad block size"},
      {"no passphrase key", patched(0x4C, be("00000003")), "no passphrase key"},
      {"key record", patched(0x60 + 100, be("00000000")), "bad key record"},
      {"cipher mode", patched(0x10, be("00000001")), "cipher other than AES-CBC"},
      {"IV key bits", patched(0x20, be("00000080")), "cipher other than AES-CBC"},
      {"no key records", patched(0x48, be("00000000")), "bad key record list"},
      {"too many key records", patched(0x48, be("00010000")), "bad key record list"},
      {"record size", patched(0x48 + 16, be("0000000000001000")), "bad key record"},
      {"record beyond the file", patched(0x48 + 16, be("0000000100000000")), "truncated"},
      {"record shorter than its blob", patched(0x48 + 16, be("0000000000000068")),
       "bad key record"},
      {"wrapped keys of AES-256 size", patched(0x60 + 100, be("00000040")), "bad key record"},
      {"wrapping key bits", patched(0x60 + 84, be("00000080")), "passphrase key wrapping"},
      {"padding", patched(0x60 + 92, be("00000000")), "passphrase key wrapping"},
      {"no rounds", patched(0x60 + 8, be("00000000")), "0 key derivation rounds"},
      // About half an hour of hashing per attempt if it were taken.
      {"rounds", patched(0x60 + 8, be("7fffffff")), "2147483647 key derivation rounds"},
      {"truncated", good.left(good.size() - 1), "truncated"},
      {"header only", good.left(0x40), "truncated"},
  };
  for (const Case &c : cases) {
    QFile f(path("bad.dmg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    try {
      openImage(path("bad.dmg"), "pass");
      ADD_FAILURE() << c.name;
    } catch (const Error &e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}
