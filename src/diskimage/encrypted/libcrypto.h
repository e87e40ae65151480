#pragma once

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

// The functions of OpenSSL's libcrypto that encrypted images use, looked up the first time one
// is needed, when the library is loaded. Most programs that link this code never encrypt, and
// loading libcrypto, whose references are all bound at once, would add about half a
// millisecond to each start.
namespace diskimage::encrypted {

#define VELMORA_LIBCRYPTO_FUNCTIONS(F)                                                             \
  F(EVP_CIPHER_CTX_new)                                                                            \
  F(EVP_CIPHER_CTX_free)                                                                           \
  F(EVP_CIPHER_CTX_set_padding)                                                                    \
  F(EVP_aes_128_cbc)                                                                               \
  F(EVP_aes_256_cbc)                                                                               \
  F(EVP_des_ede3_cbc)                                                                              \
  F(EVP_EncryptInit_ex)                                                                            \
  F(EVP_EncryptUpdate)                                                                             \
  F(EVP_EncryptFinal_ex)                                                                           \
  F(EVP_DecryptInit_ex)                                                                            \
  F(EVP_DecryptUpdate)                                                                             \
  F(EVP_DecryptFinal_ex)                                                                           \
  F(EVP_CipherInit_ex)                                                                             \
  F(EVP_CipherUpdate)                                                                              \
  F(EVP_MAC_fetch)                                                                                 \
  F(EVP_MAC_free)                                                                                  \
  F(EVP_MAC_CTX_new)                                                                               \
  F(EVP_MAC_CTX_free)                                                                              \
  F(EVP_MAC_init)                                                                                  \
  F(EVP_MAC_update)                                                                                \
  F(EVP_MAC_final)                                                                                 \
  F(OSSL_PARAM_construct_utf8_string)                                                              \
  F(PKCS5_PBKDF2_HMAC_SHA1)                                                                        \
  F(RAND_bytes)

struct LibCrypto {
#define VELMORA_LIBCRYPTO_MEMBER(name) decltype(&::name) name;
  VELMORA_LIBCRYPTO_FUNCTIONS(VELMORA_LIBCRYPTO_MEMBER)
#undef VELMORA_LIBCRYPTO_MEMBER
};

// Loads libcrypto on the first call; throws Error when it cannot be loaded.
const LibCrypto &libcrypto();

} // namespace diskimage::encrypted
