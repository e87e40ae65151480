#include "diskimage/encrypted/blockcipher.h"
#include "diskimage/encrypted/libcrypto.h"
#include "diskimage/io/error.h"

#include <algorithm>
#include <cstring>

namespace diskimage::encrypted {

namespace {

EVP_MAC_CTX *newHmac(const LibCrypto &crypto) {
  EVP_MAC *mac = crypto.EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX *ctx = mac ? crypto.EVP_MAC_CTX_new(mac) : nullptr;
  crypto.EVP_MAC_free(mac); // the context keeps its own reference
  return ctx;
}

} // namespace

BlockCipher::BlockCipher(const ImageKeys &keys, uint32_t blockSize)
    : mCrypto(libcrypto()), mBlockSize(blockSize),
      mEncrypt(mCrypto.EVP_CIPHER_CTX_new(), mCrypto.EVP_CIPHER_CTX_free),
      mDecrypt(mCrypto.EVP_CIPHER_CTX_new(), mCrypto.EVP_CIPHER_CTX_free),
      mMac(newHmac(mCrypto), mCrypto.EVP_MAC_CTX_free) {
  const EVP_CIPHER *cipher =
      keys.aes.size() == 32 ? mCrypto.EVP_aes_256_cbc() : mCrypto.EVP_aes_128_cbc();
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {
      mCrypto.OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
  const bool ok =
      mEncrypt && mDecrypt && mMac &&
      mCrypto.EVP_EncryptInit_ex(mEncrypt.get(), cipher, nullptr, keys.aes.data(), nullptr) == 1 &&
      mCrypto.EVP_DecryptInit_ex(mDecrypt.get(), cipher, nullptr, keys.aes.data(), nullptr) == 1 &&
      mCrypto.EVP_CIPHER_CTX_set_padding(mEncrypt.get(), 0) == 1 &&
      mCrypto.EVP_CIPHER_CTX_set_padding(mDecrypt.get(), 0) == 1 &&
      mCrypto.EVP_MAC_init(mMac.get(), keys.hmac.data(), keys.hmac.size(), params) == 1;
  if (!ok)
    throw Error("cannot set up AES and HMAC-SHA1");
}

BlockCipher::~BlockCipher() = default;

void BlockCipher::blockIv(uint32_t block, uint8_t iv[16]) {
  const uint8_t number[4] = {uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8),
                             uint8_t(block)};
  uint8_t digest[20];
  size_t size = 0;
  // A null key restarts the MAC with the key it already has.
  if (mCrypto.EVP_MAC_init(mMac.get(), nullptr, 0, nullptr) != 1 ||
      mCrypto.EVP_MAC_update(mMac.get(), number, 4) != 1 ||
      mCrypto.EVP_MAC_final(mMac.get(), digest, &size, sizeof digest) != 1)
    throw Error("HMAC-SHA1 failed");
  std::copy(digest, digest + 16, iv);
  ::explicit_bzero(digest, sizeof digest);
}

void BlockCipher::run(evp_cipher_ctx_st *ctx, uint32_t block, const uint8_t *in, uint8_t *out) {
  uint8_t iv[16];
  blockIv(block, iv);
  int n = 0;
  if (mCrypto.EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1) != 1 ||
      mCrypto.EVP_CipherUpdate(ctx, out, &n, in, int(mBlockSize)) != 1 || n != int(mBlockSize))
    throw Error("AES failed");
}

void BlockCipher::encrypt(uint32_t block, const uint8_t *in, uint8_t *out) {
  run(mEncrypt.get(), block, in, out);
}

void BlockCipher::decrypt(uint32_t block, const uint8_t *in, uint8_t *out) {
  run(mDecrypt.get(), block, in, out);
}

} // namespace diskimage::encrypted
