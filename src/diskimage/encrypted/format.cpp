#include "diskimage/encrypted/format.h"
#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"

#include <cstring>
#include <string>

namespace diskimage::encrypted {

namespace {

constexpr char kMagic[8] = {'e', 'n', 'c', 'r', 'c', 'd', 's', 'a'};
constexpr uint32_t kVersion = 2;
constexpr uint32_t kCipherIvSize = 16;
constexpr uint32_t kCipherMode = 5; // CBC with the block's own IV
constexpr uint32_t kAes = 0x80000001;
constexpr uint32_t kHmacSha1 = 91;
constexpr uint32_t kRecordListOffset = 0x48;
constexpr uint32_t kRecordOffset = 0x60;
constexpr uint32_t kPassphraseKind = 1;
constexpr uint32_t kPbkdf2 = 103;
constexpr uint32_t kTripleDes = 17;
constexpr uint32_t kPkcs7 = 7;
constexpr uint32_t kCbcPadIv8 = 6;
constexpr size_t kRecordFixedSize = 104; // up to the wrapped blob
constexpr uint32_t kMaxKeyRecords = 16;
constexpr uint32_t kWrapKeyBits = kWrapKeySize * 8;
// hdiutil writes about 250,000; each one costs a keyed hash per attempt at the passphrase.
constexpr uint32_t kMaxIterations = 4'000'000;

// Size of the wrapped blob: AES key, HMAC key and the 5-byte "CKIE" marker, PKCS#7-padded.
uint32_t wrappedSize(uint32_t keyBits) {
  return (keyBits / 8 + kHmacKeySize + 5) / 8 * 8 + 8;
}

class Writer {
public:
  explicit Writer(std::vector<uint8_t> &out) : mOut(out) {}
  void u32(size_t at, uint32_t v) { storeBE32(&mOut[at], v); }
  void u64(size_t at, uint64_t v) { storeBE64(&mOut[at], v); }
  void bytes(size_t at, const uint8_t *data, size_t size) { std::memcpy(&mOut[at], data, size); }

private:
  std::vector<uint8_t> &mOut;
};

class Reader {
public:
  explicit Reader(std::span<const uint8_t> in) : mIn(in) {}
  uint32_t u32(size_t at) const {
    check(at, 4);
    return loadBE32(mIn.data() + at);
  }
  uint64_t u64(size_t at) const {
    check(at, 8);
    return loadBE64(mIn.data() + at);
  }
  void bytes(size_t at, uint8_t *data, size_t size) const {
    check(at, size);
    std::memcpy(data, mIn.data() + at, size);
  }

private:
  void check(size_t at, size_t size) const {
    if (at > mIn.size() || size > mIn.size() - at)
      throw Error("encrypted image header is truncated");
  }
  std::span<const uint8_t> mIn;
};

[[noreturn]] void unsupported(const std::string &what) {
  throw Error("encrypted image not supported: " + what);
}

} // namespace

bool isEncryptedImage(std::span<const uint8_t> start) {
  return start.size() >= sizeof kMagic && std::memcmp(start.data(), kMagic, sizeof kMagic) == 0;
}

std::vector<uint8_t> encodeHeader(const Header &header) {
  const PassphraseRecord &rec = header.passphrase;
  std::vector<uint8_t> out(kRecordOffset + kRecordFixedSize + rec.wrappedKeys.size());
  Writer w(out);
  w.bytes(0, reinterpret_cast<const uint8_t *>(kMagic), sizeof kMagic);
  w.u32(0x08, kVersion);
  w.u32(0x0C, kCipherIvSize);
  w.u32(0x10, kCipherMode);
  w.u32(0x14, kAes);
  w.u32(0x18, header.keyBits);
  w.u32(0x1C, kHmacSha1);
  w.u32(0x20, kHmacKeySize * 8);
  w.bytes(0x24, header.uuid.data(), header.uuid.size());
  w.u32(0x34, header.blockSize);
  w.u64(0x38, header.payloadSize);
  w.u64(0x40, header.payloadOffset);
  w.u32(kRecordListOffset, 1);
  w.u32(kRecordListOffset + 4, kPassphraseKind);
  w.u64(kRecordListOffset + 8, kRecordOffset);
  w.u64(kRecordListOffset + 16, kRecordFixedSize + rec.wrappedKeys.size());

  const size_t r = kRecordOffset;
  w.u32(r + 0, kPbkdf2);
  w.u32(r + 4, 0);
  w.u32(r + 8, rec.iterations);
  w.u32(r + 12, kSaltSize);
  w.bytes(r + 16, rec.salt.data(), kSaltSize);
  w.u32(r + 48, kWrapIvSize);
  w.bytes(r + 52, rec.iv.data(), kWrapIvSize);
  w.u32(r + 84, kWrapKeyBits);
  w.u32(r + 88, kTripleDes);
  w.u32(r + 92, kPkcs7);
  w.u32(r + 96, kCbcPadIv8);
  w.u32(r + 100, uint32_t(rec.wrappedKeys.size()));
  w.bytes(r + kRecordFixedSize, rec.wrappedKeys.data(), rec.wrappedKeys.size());
  return out;
}

Header decodeHeader(std::span<const uint8_t> bytes) {
  if (!isEncryptedImage(bytes))
    throw Error("not an encrypted image");
  const Reader in(bytes);
  if (in.u32(0x08) != kVersion)
    unsupported("version " + std::to_string(in.u32(0x08)));
  if (in.u32(0x14) != kAes || in.u32(0x0C) != kCipherIvSize || in.u32(0x10) != kCipherMode ||
      in.u32(0x1C) != kHmacSha1 || in.u32(0x20) != kHmacKeySize * 8)
    unsupported("cipher other than AES-CBC with HMAC-SHA1 IVs");
  Header header;
  header.keyBits = in.u32(0x18);
  if (header.keyBits != 128 && header.keyBits != 256)
    unsupported("AES key of " + std::to_string(header.keyBits) + " bits");
  in.bytes(0x24, header.uuid.data(), header.uuid.size());
  header.blockSize = in.u32(0x34);
  if (header.blockSize == 0 || header.blockSize % 16 != 0 || header.blockSize > (1u << 20))
    throw Error("encrypted image has a bad block size");
  header.payloadSize = in.u64(0x38);
  header.payloadOffset = in.u64(0x40);

  const uint32_t count = in.u32(kRecordListOffset);
  if (count == 0 || count > kMaxKeyRecords)
    throw Error("encrypted image has a bad key record list");
  for (uint32_t k = 0; k < count; ++k) {
    const size_t entry = kRecordListOffset + 4 + 20 * size_t(k);
    if (in.u32(entry) != kPassphraseKind)
      continue;
    const uint64_t r = in.u64(entry + 4);
    const uint64_t recordSize = in.u64(entry + 12);
    if (r > bytes.size() || recordSize > bytes.size() - r)
      throw Error("encrypted image header is truncated");
    if (in.u32(r) != kPbkdf2 || in.u32(r + 4) != 0 || in.u32(r + 12) != kSaltSize ||
        in.u32(r + 48) != kWrapIvSize || in.u32(r + 84) != kWrapKeyBits ||
        in.u32(r + 88) != kTripleDes || in.u32(r + 92) != kPkcs7 || in.u32(r + 96) != kCbcPadIv8)
      unsupported("passphrase key wrapping");
    PassphraseRecord &rec = header.passphrase;
    rec.iterations = in.u32(r + 8);
    if (rec.iterations == 0 || rec.iterations > kMaxIterations)
      throw Error("encrypted image has a bad key record: " + std::to_string(rec.iterations) +
                  " key derivation rounds (at most " + std::to_string(kMaxIterations) +
                  " are accepted)");
    in.bytes(r + 16, rec.salt.data(), kSaltSize);
    in.bytes(r + 52, rec.iv.data(), kWrapIvSize);
    const uint32_t size = in.u32(r + 100);
    if (size != wrappedSize(header.keyBits) || recordSize != kRecordFixedSize + size)
      throw Error("encrypted image has a bad key record");
    rec.wrappedKeys.resize(size);
    in.bytes(r + kRecordFixedSize, rec.wrappedKeys.data(), size);
    return header;
  }
  throw Error("encrypted image has no passphrase key");
}

} // namespace diskimage::encrypted
