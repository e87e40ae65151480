#include "diskimage/encrypted/encrypteddevice.h"
#include "diskimage/io/error.h"

#include <algorithm>
#include <cstring>

namespace diskimage::encrypted {

namespace {

constexpr size_t kHeaderReadSize = 64 * 1024;
constexpr size_t kSliceBytes = 1 << 20; // encrypted or decrypted per container access

// One container access: the blocks from `first` that the next `length` bytes at `pos` need, at
// most a slice (and at least one block), and how many of those bytes they hold.
struct Slice {
  uint64_t first;
  size_t skip; // bytes of the first block before pos
  size_t blocks;
  size_t bytes;
};

Slice sliceAt(uint32_t blockSize, uint64_t pos, size_t length) {
  Slice slice;
  slice.first = pos / blockSize;
  slice.skip = size_t(pos % blockSize);
  const size_t needed = (slice.skip + length + blockSize - 1) / blockSize;
  slice.blocks = std::min(needed, std::max<size_t>(1, kSliceBytes / blockSize));
  slice.bytes = std::min(slice.blocks * blockSize - slice.skip, length);
  return slice;
}

uint32_t blockNumber(uint64_t block) {
  if (block > UINT32_MAX)
    throw Error("encrypted image payload too large");
  return uint32_t(block);
}

} // namespace

EncryptedDevice::EncryptedDevice(BlockDevice &container, Header header, ImageKeys keys)
    : mContainer(container), mHeader(std::move(header)), mKeys(std::move(keys)),
      mCipher(mKeys, mHeader.blockSize) {}

std::unique_ptr<EncryptedDevice> EncryptedDevice::create(BlockDevice &container, uint32_t keyBits,
                                                         const SecretBytes &passphrase,
                                                         uint32_t iterations) {
  if (keyBits != 128 && keyBits != 256)
    throw Error("AES key size must be 128 or 256 bits");
  if (passphrase.empty())
    throw Error("an encrypted image needs a passphrase");
  Header header;
  header.keyBits = keyBits;
  header.passphrase.iterations = iterations;
  randomBytes(header.uuid.data(), header.uuid.size());
  ImageKeys keys = generateKeys(keyBits);
  wrapKeys(keys, passphrase, header.passphrase);
  std::unique_ptr<EncryptedDevice> device(
      new EncryptedDevice(container, std::move(header), std::move(keys)));
  device->mWritable = true;
  return device;
}

bool EncryptedDevice::isEncrypted(const BlockDevice &device) {
  uint8_t start[8];
  if (device.size() < sizeof start)
    return false;
  device.readAt(0, start, sizeof start);
  return isEncryptedImage(start);
}

std::unique_ptr<EncryptedDevice> EncryptedDevice::open(std::unique_ptr<BlockDevice> container,
                                                       const SecretBytes &passphrase) {
  const uint64_t containerSize = container->size();
  std::vector<uint8_t> start(size_t(std::min<uint64_t>(kHeaderReadSize, containerSize)));
  container->readAt(0, start.data(), start.size());
  Header header = decodeHeader(start);
  const uint64_t blocks = (header.payloadSize + header.blockSize - 1) / header.blockSize;
  if (header.payloadOffset < 0x4C)
    throw Error("encrypted image has a bad payload offset");
  if (containerSize < header.payloadOffset ||
      (containerSize - header.payloadOffset) / header.blockSize < blocks)
    throw Error("encrypted image is truncated");
  ImageKeys keys = unwrapKeys(header.passphrase, header.keyBits, passphrase);
  BlockDevice &ref = *container;
  std::unique_ptr<EncryptedDevice> device(
      new EncryptedDevice(ref, std::move(header), std::move(keys)));
  device->mOwned = std::move(container);
  return device;
}

uint64_t EncryptedDevice::size() const {
  std::lock_guard lock(mMutex);
  return mHeader.payloadSize;
}

// The plain bytes of `block` for a partial write: zeros until the block was written.
void EncryptedDevice::loadBlock(uint64_t block, uint8_t *plain) const {
  const uint32_t bs = mHeader.blockSize;
  std::memset(plain, 0, bs);
  if (block >= mWritten.size() || !mWritten[block])
    return;
  mContainer.readAt(mHeader.payloadOffset + block * bs, plain, bs);
  mCipher.decrypt(blockNumber(block), plain, plain);
}

void EncryptedDevice::readAt(uint64_t offset, void *data, size_t length) const {
  std::lock_guard lock(mMutex);
  if (offset > mHeader.payloadSize || length > mHeader.payloadSize - offset)
    throw Error("encrypted image is truncated (read past its end)");
  auto *out = static_cast<uint8_t *>(data);
  const uint32_t bs = mHeader.blockSize;
  std::vector<uint8_t> buffer;
  size_t done = 0;
  while (done < length) {
    const auto [first, skip, blocks, n] = sliceAt(bs, offset + done, length - done);
    buffer.resize(blocks * bs);
    mContainer.readAt(mHeader.payloadOffset + first * bs, buffer.data(), buffer.size());
    for (size_t k = 0; k < blocks; ++k)
      mCipher.decrypt(blockNumber(first + k), &buffer[k * bs], &buffer[k * bs]);
    std::memcpy(out + done, buffer.data() + skip, n);
    done += n;
  }
}

void EncryptedDevice::writeAt(uint64_t offset, const void *data, size_t length) {
  std::lock_guard lock(mMutex);
  if (!mWritable)
    throw Error("encrypted image is open for reading only");
  const auto *in = static_cast<const uint8_t *>(data);
  const uint32_t bs = mHeader.blockSize;
  const uint64_t end = offset + length;
  if (mWritten.size() < (end + bs - 1) / bs)
    mWritten.resize((end + bs - 1) / bs);
  std::vector<uint8_t> buffer;
  size_t done = 0;
  while (done < length) {
    const auto [first, skip, blocks, n] = sliceAt(bs, offset + done, length - done);
    buffer.resize(blocks * bs);
    // Only the first and the last block of a slice can be partly covered.
    if (skip != 0)
      loadBlock(first, buffer.data());
    if ((skip + n) % bs != 0 && (blocks > 1 || skip == 0))
      loadBlock(first + blocks - 1, &buffer[(blocks - 1) * bs]);
    std::memcpy(buffer.data() + skip, in + done, n);
    for (size_t k = 0; k < blocks; ++k)
      mCipher.encrypt(blockNumber(first + k), &buffer[k * bs], &buffer[k * bs]);
    mContainer.writeAt(mHeader.payloadOffset + first * bs, buffer.data(), buffer.size());
    std::fill_n(mWritten.begin() + ptrdiff_t(first), blocks, true);
    done += n;
  }
  mHeader.payloadSize = std::max(mHeader.payloadSize, end);
}

void EncryptedDevice::finish() {
  std::lock_guard lock(mMutex);
  if (!mWritable)
    throw Error("encrypted image is open for reading only");
  const uint32_t bs = mHeader.blockSize;
  std::vector<uint8_t> block(bs);
  for (uint64_t k = 0; k < mWritten.size(); ++k) {
    if (mWritten[k])
      continue;
    std::fill(block.begin(), block.end(), 0);
    mCipher.encrypt(blockNumber(k), block.data(), block.data());
    mContainer.writeAt(mHeader.payloadOffset + k * bs, block.data(), bs);
    mWritten[k] = true;
  }
  std::vector<uint8_t> area(mHeader.payloadOffset, 0);
  const std::vector<uint8_t> header = encodeHeader(mHeader);
  std::copy(header.begin(), header.end(), area.begin());
  mContainer.writeAt(0, area.data(), area.size());
}

} // namespace diskimage::encrypted
