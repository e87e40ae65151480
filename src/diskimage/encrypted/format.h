#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The encrypted disk image, version 2 ('encrcdsa'): a header, one passphrase key record, then
// the payload (here a whole UDIF file) in AES-CBC blocks. All fields are big-endian.
//
//   0x00 'encrcdsa'  0x08 version 2   0x0C IV size 16   0x10 mode   0x14 AES 0x80000001
//   0x18 key bits 128 | 256   0x1C IV derivation HMAC-SHA1 (91)   0x20 its key bits 160
//   0x24 UUID   0x34 block size   0x38 payload size (u64)   0x40 payload offset (u64)
//   0x48 key record count, then records {u32 kind (1 = passphrase), u64 offset, u64 size}
//
// Passphrase record: PBKDF2-HMAC-SHA1 (103), PRNG 0, iterations, salt size + 32-byte field,
// IV size + 32-byte field, wrapping key bits 192, 3DES-EDE (17), PKCS#7 (7), CBC (6), then
// the wrapped key blob (size + bytes). Unwrapped: AES key | HMAC-SHA1 key (20) | "CKIE" | 0.
//
// Payload block n (counted from 0) is AES-CBC with IV = HMAC-SHA1(HMAC key, BE32(n))[0..16];
// the last block is zero-padded.
namespace diskimage::encrypted {

constexpr uint32_t kBlockSize = 512;
constexpr uint64_t kPayloadOffset = 4096; // header and key record fit well below
constexpr uint32_t kHmacKeySize = 20;
constexpr uint32_t kSaltSize = 20;
constexpr uint32_t kWrapIvSize = 8;
constexpr uint32_t kWrapKeySize = 24; // 3DES-EDE with three keys
constexpr uint32_t kDefaultIterations = 250000;

struct PassphraseRecord {
  uint32_t iterations = kDefaultIterations;
  std::array<uint8_t, kSaltSize> salt{};
  std::array<uint8_t, kWrapIvSize> iv{};
  std::vector<uint8_t> wrappedKeys;
};

struct Header {
  uint32_t keyBits = 128; // AES-128 or AES-256
  std::array<uint8_t, 16> uuid{};
  uint32_t blockSize = kBlockSize;
  uint64_t payloadSize = 0;
  uint64_t payloadOffset = kPayloadOffset;
  PassphraseRecord passphrase;
};

// True when `start` (the first bytes of a file) opens an encrypted image.
bool isEncryptedImage(std::span<const uint8_t> start);

// The header and key record as stored, from offset 0 (less than kPayloadOffset bytes).
std::vector<uint8_t> encodeHeader(const Header &header);

// Reads and checks the header from the first bytes of the file (at least the key record's
// end). Throws diskimage::Error for anything this reader cannot open.
Header decodeHeader(std::span<const uint8_t> bytes);

} // namespace diskimage::encrypted
