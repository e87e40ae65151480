#pragma once

#include "diskimage/encrypted/blockcipher.h"
#include "diskimage/encrypted/format.h"

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace diskimage::encrypted {

// An encrypted image file seen as its plain payload: reads decrypt, writes encrypt, at any
// offset and in any order. Safe to share between threads. Errors throw diskimage::Error.
//
//   auto image = EncryptedFile::create(path, 256, passphrase);   // fresh keys, random salt
//   image->write(0, udifBytes);  …  image->finish();             // header with the final size
//
//   auto image = EncryptedFile::open(path, passphrase);          // kWrongPassphrase if wrong
//   image->read(image->size() - 512, trailer);
class EncryptedFile {
public:
  // Creates (or replaces) `path` as an empty image for AES-`keyBits` (128 or 256), its keys
  // wrapped under `passphrase` (which must not be empty).
  static std::unique_ptr<EncryptedFile> create(const std::string &path, uint32_t keyBits,
                                               const SecretBytes &passphrase,
                                               uint32_t iterations = kDefaultIterations);
  // Opens an existing image for reading.
  static std::unique_ptr<EncryptedFile> open(const std::string &path,
                                             const SecretBytes &passphrase);
  ~EncryptedFile();
  EncryptedFile(const EncryptedFile &) = delete;
  EncryptedFile &operator=(const EncryptedFile &) = delete;

  const Header &header() const { return mHeader; }
  // Size of the plain payload.
  uint64_t size() const;

  // Reads `out.size()` payload bytes at `offset`; throws past the end.
  void read(uint64_t offset, std::span<uint8_t> out);
  // Writes payload bytes at `offset`, growing the payload as needed (created images only).
  void write(uint64_t offset, std::span<const uint8_t> data);
  // Fills the blocks never written with zeros and stores the header with the payload's final
  // size. Needed once after the last write.
  void finish();

private:
  EncryptedFile(int fd, Header header, ImageKeys keys);
  void loadBlock(uint64_t block, uint8_t *plain);
  void pread(uint64_t offset, uint8_t *out, size_t size);
  void pwrite(uint64_t offset, const uint8_t *data, size_t size);

  int mFd;
  Header mHeader;
  ImageKeys mKeys;
  BlockCipher mCipher;
  bool mWritable = false;
  std::vector<bool> mWritten; // per payload block, of a created image
  std::mutex mMutex;
};

} // namespace diskimage::encrypted
