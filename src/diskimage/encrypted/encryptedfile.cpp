#include "diskimage/encrypted/encryptedfile.h"
#include "diskimage/io/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace diskimage::encrypted {

namespace {

constexpr size_t kHeaderReadSize = 64 * 1024;
constexpr size_t kSliceBlocks = 2048; // blocks encrypted or decrypted per file access

int openFile(const std::string &path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0)
    throwErrno("cannot open " + path);
  return fd;
}

uint32_t blockNumber(uint64_t block) {
  if (block > UINT32_MAX)
    throw Error("encrypted image payload too large");
  return uint32_t(block);
}

} // namespace

EncryptedFile::EncryptedFile(int fd, Header header, ImageKeys keys)
    : mFd(fd), mHeader(std::move(header)), mKeys(std::move(keys)),
      mCipher(mKeys, mHeader.blockSize) {}

EncryptedFile::~EncryptedFile() {
  ::close(mFd);
}

std::unique_ptr<EncryptedFile> EncryptedFile::create(const std::string &path, uint32_t keyBits,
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
  const int fd = openFile(path, O_RDWR | O_CREAT | O_TRUNC);
  std::unique_ptr<EncryptedFile> file(new EncryptedFile(fd, std::move(header), std::move(keys)));
  file->mWritable = true;
  file->finish();
  return file;
}

std::unique_ptr<EncryptedFile> EncryptedFile::open(const std::string &path,
                                                   const SecretBytes &passphrase) {
  const int fd = openFile(path, O_RDONLY);
  try {
    std::vector<uint8_t> start(kHeaderReadSize);
    const ssize_t n = ::pread(fd, start.data(), start.size(), 0);
    if (n < 0)
      throwErrno("cannot read " + path);
    start.resize(size_t(n));
    Header header = decodeHeader(start);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
      throwErrno("cannot read " + path);
    const uint64_t blocks = (header.payloadSize + header.blockSize - 1) / header.blockSize;
    if (header.payloadOffset < 0x4C)
      throw Error("encrypted image has a bad payload offset");
    if (uint64_t(st.st_size) < header.payloadOffset ||
        (uint64_t(st.st_size) - header.payloadOffset) / header.blockSize < blocks)
      throw Error("encrypted image is truncated");
    ImageKeys keys = unwrapKeys(header.passphrase, header.keyBits, passphrase);
    return std::unique_ptr<EncryptedFile>(
        new EncryptedFile(fd, std::move(header), std::move(keys)));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

uint64_t EncryptedFile::size() const {
  return mHeader.payloadSize;
}

void EncryptedFile::pread(uint64_t offset, uint8_t *out, size_t size) {
  while (size > 0) {
    const ssize_t n = ::pread(mFd, out, size, off_t(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throwErrno("cannot read the encrypted image");
    if (n == 0)
      throw Error("encrypted image is truncated");
    out += n;
    offset += uint64_t(n);
    size -= size_t(n);
  }
}

void EncryptedFile::pwrite(uint64_t offset, const uint8_t *data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::pwrite(mFd, data, size, off_t(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throwErrno("cannot write the encrypted image");
    data += n;
    offset += uint64_t(n);
    size -= size_t(n);
  }
}

// The plain bytes of `block` for a partial write: zeros until the block was written.
void EncryptedFile::loadBlock(uint64_t block, uint8_t *plain) {
  const uint32_t bs = mHeader.blockSize;
  std::memset(plain, 0, bs);
  if (block >= mWritten.size() || !mWritten[block])
    return;
  pread(mHeader.payloadOffset + block * bs, plain, bs);
  mCipher.decrypt(blockNumber(block), plain, plain);
}

void EncryptedFile::read(uint64_t offset, std::span<uint8_t> out) {
  std::lock_guard lock(mMutex);
  if (offset > mHeader.payloadSize || out.size() > mHeader.payloadSize - offset)
    throw Error("read past the end of the encrypted image");
  const uint32_t bs = mHeader.blockSize;
  std::vector<uint8_t> buffer;
  size_t done = 0;
  while (done < out.size()) {
    const uint64_t pos = offset + done;
    const uint64_t first = pos / bs;
    const size_t skip = size_t(pos % bs);
    const size_t blocks = std::min<size_t>(kSliceBlocks, (skip + out.size() - done + bs - 1) / bs);
    buffer.resize(blocks * bs);
    pread(mHeader.payloadOffset + first * bs, buffer.data(), buffer.size());
    for (size_t k = 0; k < blocks; ++k)
      mCipher.decrypt(blockNumber(first + k), &buffer[k * bs], &buffer[k * bs]);
    const size_t n = std::min(buffer.size() - skip, out.size() - done);
    std::memcpy(out.data() + done, buffer.data() + skip, n);
    done += n;
  }
}

void EncryptedFile::write(uint64_t offset, std::span<const uint8_t> data) {
  std::lock_guard lock(mMutex);
  if (!mWritable)
    throw Error("encrypted image is open for reading only");
  const uint32_t bs = mHeader.blockSize;
  const uint64_t end = offset + data.size();
  if (mWritten.size() < (end + bs - 1) / bs)
    mWritten.resize((end + bs - 1) / bs);
  std::vector<uint8_t> buffer;
  size_t done = 0;
  while (done < data.size()) {
    const uint64_t pos = offset + done;
    const uint64_t first = pos / bs;
    const size_t skip = size_t(pos % bs);
    const size_t blocks = std::min<size_t>(kSliceBlocks, (skip + data.size() - done + bs - 1) / bs);
    const size_t n = std::min(blocks * bs - skip, data.size() - done);
    buffer.resize(blocks * bs);
    // Only the first and last block of a slice can be partly covered.
    if (skip != 0)
      loadBlock(first, buffer.data());
    if ((skip + n) % bs != 0 && (blocks > 1 || skip == 0))
      loadBlock(first + blocks - 1, &buffer[(blocks - 1) * bs]);
    std::memcpy(buffer.data() + skip, data.data() + done, n);
    for (size_t k = 0; k < blocks; ++k)
      mCipher.encrypt(blockNumber(first + k), &buffer[k * bs], &buffer[k * bs]);
    pwrite(mHeader.payloadOffset + first * bs, buffer.data(), buffer.size());
    std::fill_n(mWritten.begin() + ptrdiff_t(first), blocks, true);
    done += n;
  }
  mHeader.payloadSize = std::max(mHeader.payloadSize, end);
}

void EncryptedFile::finish() {
  std::lock_guard lock(mMutex);
  if (!mWritable)
    throw Error("encrypted image is open for reading only");
  const uint32_t bs = mHeader.blockSize;
  std::vector<uint8_t> zeros(bs);
  for (uint64_t block = 0; block < mWritten.size(); ++block) {
    if (mWritten[block])
      continue;
    std::fill(zeros.begin(), zeros.end(), 0);
    mCipher.encrypt(blockNumber(block), zeros.data(), zeros.data());
    pwrite(mHeader.payloadOffset + block * bs, zeros.data(), bs);
    mWritten[block] = true;
  }
  const std::vector<uint8_t> header = encodeHeader(mHeader);
  std::vector<uint8_t> area(mHeader.payloadOffset, 0);
  std::copy(header.begin(), header.end(), area.begin());
  pwrite(0, area.data(), area.size());
}

} // namespace diskimage::encrypted
