#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>

// Independent checks of encrypted images with the openssl command-line tool.
namespace EncryptionKeys {

// Runs `program` with `input` on its standard input and returns its standard output; a
// non-zero exit is a test failure.
inline QByteArray runChecked(const QString &program, const QStringList &args,
                             const QByteArray &input = {}) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted()) {
    ADD_FAILURE() << "cannot start " << program.toStdString();
    return {};
  }
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(120000);
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                             << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput();
}

inline uint32_t be32(const QByteArray &b, int at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

// The AES and HMAC-SHA1 keys of an encrypted image (its first bytes in `image`), unwrapped
// with openssl alone: PBKDF2-HMAC-SHA1 of the passphrase, then 3DES-EDE-CBC over the blob.
inline std::pair<QByteArray, QByteArray> unwrap(const QByteArray &image,
                                                const QByteArray &passphrase) {
  const int rec = int(be32(image, 0x4C + 8));
  const uint32_t iterations = be32(image, rec + 8);
  const QByteArray salt = image.mid(rec + 16, int(be32(image, rec + 12)));
  const QByteArray iv = image.mid(rec + 52, int(be32(image, rec + 48)));
  const QByteArray blob = image.mid(rec + 104, int(be32(image, rec + 100)));
  const QByteArray derived =
      runChecked("openssl", {"kdf", "-keylen", "24", "-kdfopt", "digest:SHA1", "-kdfopt",
                             "hexpass:" + passphrase.toHex(), "-kdfopt", "hexsalt:" + salt.toHex(),
                             "-kdfopt", "iter:" + QString::number(iterations), "PBKDF2"})
          .trimmed()
          .replace(":", "");
  const QByteArray plain =
      runChecked("openssl", {"enc", "-d", "-des-ede3-cbc", "-K", derived, "-iv", iv.toHex()}, blob);
  const int aesSize = int(be32(image, 0x18) / 8);
  EXPECT_EQ(plain.mid(aesSize + 20), QByteArray("CKIE", 5));
  return {plain.left(aesSize), plain.mid(aesSize, 20)};
}

} // namespace EncryptionKeys
