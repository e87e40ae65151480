#pragma once

#include "diskimage/encrypted/format.h"
#include "diskimage/encrypted/secretbytes.h"

namespace diskimage::encrypted {

// The two keys of an encrypted image: AES for the payload, HMAC-SHA1 for the block IVs.
struct ImageKeys {
  SecretBytes aes;  // 16 or 32 bytes
  SecretBytes hmac; // kHmacKeySize bytes
};

// Fresh random keys for AES with `keyBits` (128 or 256).
ImageKeys generateKeys(uint32_t keyBits);

// Fills `record` with a random salt and IV and `keys` wrapped under `passphrase`
// (PBKDF2-HMAC-SHA1 with record.iterations, then 3DES-EDE-CBC with PKCS#7 padding).
void wrapKeys(const ImageKeys &keys, const SecretBytes &passphrase, PassphraseRecord &record);

// The keys of `record` for an image with AES-`keyBits`. Throws diskimage::Error with
// kWrongPassphrase when the passphrase does not open the record.
ImageKeys unwrapKeys(const PassphraseRecord &record, uint32_t keyBits,
                     const SecretBytes &passphrase);

inline constexpr const char *kWrongPassphrase = "Authentication error: wrong passphrase";
// A key record that unwraps yet does not decrypt the image: damaged, or not this image's.
inline constexpr const char *kWrongKey =
    "Authentication error: wrong passphrase or damaged key (the image does not decrypt)";

// Cryptographically strong random bytes; throws diskimage::Error when none are available.
void randomBytes(uint8_t *out, size_t size);

} // namespace diskimage::encrypted
