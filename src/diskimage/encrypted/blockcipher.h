#pragma once

#include "diskimage/encrypted/keywrap.h"

#include <cstdint>
#include <memory>

struct evp_cipher_ctx_st;
struct evp_mac_ctx_st;

namespace diskimage::encrypted {

struct LibCrypto;

// AES-CBC over the payload blocks of an encrypted image, each block with the IV
// HMAC-SHA1(hmac key, BE32(block number)) cut to 16 bytes. Not for use by two threads at once.
class BlockCipher {
public:
  BlockCipher(const ImageKeys &keys, uint32_t blockSize);
  ~BlockCipher();
  BlockCipher(const BlockCipher &) = delete;
  BlockCipher &operator=(const BlockCipher &) = delete;

  uint32_t blockSize() const { return mBlockSize; }
  // One block of blockSize() bytes; `in` and `out` may be the same buffer.
  void encrypt(uint32_t block, const uint8_t *in, uint8_t *out);
  void decrypt(uint32_t block, const uint8_t *in, uint8_t *out);

private:
  void blockIv(uint32_t block, uint8_t iv[16]);
  void run(evp_cipher_ctx_st *ctx, uint32_t block, const uint8_t *in, uint8_t *out);

  using CipherContext = std::unique_ptr<evp_cipher_ctx_st, void (*)(evp_cipher_ctx_st *)>;
  using MacContext = std::unique_ptr<evp_mac_ctx_st, void (*)(evp_mac_ctx_st *)>;

  const LibCrypto &mCrypto;
  uint32_t mBlockSize;
  CipherContext mEncrypt;
  CipherContext mDecrypt;
  MacContext mMac;
};

} // namespace diskimage::encrypted
