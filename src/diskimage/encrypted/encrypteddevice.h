#pragma once

#include "diskimage/encrypted/blockcipher.h"
#include "diskimage/encrypted/format.h"
#include "diskimage/io/blockdevice.h"

#include <memory>
#include <mutex>
#include <vector>

namespace diskimage::encrypted {

// An encrypted image seen as its plain payload: the container device holds the header, the
// wrapped keys and the AES blocks; readAt() decrypts, writeAt() encrypts, at any offset and in
// any order. Errors throw diskimage::Error.
//
//   auto image = EncryptedDevice::create(output.device(), 256, passphrase);  // fresh keys
//   DeviceSink sink(*image);  … write the UDIF file …  image->finish();
//
//   auto image = EncryptedDevice::open(FileDevice::openRead(path), passphrase);
//   udif::ImageReader reader(std::move(image));
class EncryptedDevice : public BlockDevice {
public:
  // Starts a new, empty image in `container` (which it writes from offset 0, and which must
  // outlive the device) for AES-`keyBits` (128 or 256), the keys wrapped under `passphrase`.
  static std::unique_ptr<EncryptedDevice> create(BlockDevice &container, uint32_t keyBits,
                                                 const SecretBytes &passphrase,
                                                 uint32_t iterations = kDefaultIterations);
  // Opens an existing image for reading; kWrongPassphrase when the passphrase does not fit.
  static std::unique_ptr<EncryptedDevice> open(std::unique_ptr<BlockDevice> container,
                                               const SecretBytes &passphrase);
  // Whether the device's first bytes are an encrypted image's.
  static bool isEncrypted(const BlockDevice &device);

  const Header &header() const { return mHeader; }
  // The plain payload's size.
  uint64_t size() const override;
  void readAt(uint64_t offset, void *data, size_t length) const override;
  // Created images only; the payload grows as needed.
  void writeAt(uint64_t offset, const void *data, size_t length) override;
  // Fills the blocks never written with zeros and stores the header with the payload's final
  // size. Needed once, after the last write.
  void finish();

private:
  EncryptedDevice(BlockDevice &container, Header header, ImageKeys keys);
  void loadBlock(uint64_t block, uint8_t *plain) const;

  std::unique_ptr<BlockDevice> mOwned; // the container, when the device owns it
  BlockDevice &mContainer;
  Header mHeader;
  ImageKeys mKeys;
  mutable BlockCipher mCipher;
  bool mWritable = false;
  std::vector<bool> mWritten; // per payload block, of a created image
  mutable std::mutex mMutex;
};

} // namespace diskimage::encrypted
