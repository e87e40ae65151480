#include "diskimage/encrypted/keywrap.h"
#include "diskimage/encrypted/libcrypto.h"
#include "diskimage/io/error.h"

#include <cstring>
#include <memory>

namespace diskimage::encrypted {

namespace {

constexpr uint8_t kMarker[5] = {'C', 'K', 'I', 'E', 0};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
  CipherContext ctx(libcrypto().EVP_CIPHER_CTX_new(), libcrypto().EVP_CIPHER_CTX_free);
  if (!ctx)
    throw Error("out of memory for the cipher");
  return ctx;
}

SecretBytes wrappingKey(const PassphraseRecord &record, const SecretBytes &passphrase) {
  SecretBytes key(kWrapKeySize);
  if (libcrypto().PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char *>(passphrase.data()),
                                         int(passphrase.size()), record.salt.data(),
                                         int(record.salt.size()), int(record.iterations),
                                         int(key.size()), key.data()) != 1)
    throw Error("key derivation failed");
  return key;
}

size_t aesKeySize(uint32_t keyBits) {
  return keyBits / 8;
}

} // namespace

void randomBytes(uint8_t *out, size_t size) {
  if (libcrypto().RAND_bytes(out, int(size)) != 1)
    throw Error("no random bytes available for the encryption keys");
}

ImageKeys generateKeys(uint32_t keyBits) {
  ImageKeys keys{SecretBytes(aesKeySize(keyBits)), SecretBytes(kHmacKeySize)};
  randomBytes(keys.aes.data(), keys.aes.size());
  randomBytes(keys.hmac.data(), keys.hmac.size());
  return keys;
}

void wrapKeys(const ImageKeys &keys, const SecretBytes &passphrase, PassphraseRecord &record) {
  randomBytes(record.salt.data(), record.salt.size());
  randomBytes(record.iv.data(), record.iv.size());
  SecretBytes plain;
  plain.append(keys.aes.data(), keys.aes.size());
  plain.append(keys.hmac.data(), keys.hmac.size());
  plain.append(kMarker, sizeof kMarker);
  const SecretBytes key = wrappingKey(record, passphrase);

  const LibCrypto &crypto = libcrypto();
  auto ctx = newContext();
  std::vector<uint8_t> out(plain.size() + 8);
  int n = 0, tail = 0;
  if (crypto.EVP_EncryptInit_ex(ctx.get(), crypto.EVP_des_ede3_cbc(), nullptr, key.data(),
                                record.iv.data()) != 1 ||
      crypto.EVP_EncryptUpdate(ctx.get(), out.data(), &n, plain.data(), int(plain.size())) != 1 ||
      crypto.EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
    throw Error("key wrapping failed");
  out.resize(size_t(n + tail));
  record.wrappedKeys = std::move(out);
}

ImageKeys unwrapKeys(const PassphraseRecord &record, uint32_t keyBits,
                     const SecretBytes &passphrase) {
  const SecretBytes key = wrappingKey(record, passphrase);
  const LibCrypto &crypto = libcrypto();
  auto ctx = newContext();
  SecretBytes plain(record.wrappedKeys.size() + 8);
  int n = 0, tail = 0;
  if (crypto.EVP_DecryptInit_ex(ctx.get(), crypto.EVP_des_ede3_cbc(), nullptr, key.data(),
                                record.iv.data()) != 1 ||
      crypto.EVP_DecryptUpdate(ctx.get(), plain.data(), &n, record.wrappedKeys.data(),
                               int(record.wrappedKeys.size())) != 1)
    throw Error("key unwrapping failed");
  // A wrong wrapping key shows as bad padding or, failing that, a missing marker.
  if (crypto.EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) != 1)
    throw Error(kWrongPassphrase);
  const size_t size = size_t(n + tail);
  const size_t aesSize = aesKeySize(keyBits);
  if (size != aesSize + kHmacKeySize + sizeof kMarker ||
      std::memcmp(plain.data() + aesSize + kHmacKeySize, kMarker, sizeof kMarker) != 0)
    throw Error(kWrongPassphrase);
  return ImageKeys{SecretBytes(plain.data(), aesSize),
                   SecretBytes(plain.data() + aesSize, kHmacKeySize)};
}

} // namespace diskimage::encrypted
