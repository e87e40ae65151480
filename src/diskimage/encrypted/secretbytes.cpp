#include "diskimage/encrypted/secretbytes.h"
#include "diskimage/io/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace diskimage::encrypted {

namespace {

constexpr size_t kMaxPassphrase = 4096;

} // namespace

SecretBytes::SecretBytes(size_t size) : mData(new uint8_t[size]()), mSize(size), mCapacity(size) {}

SecretBytes::SecretBytes(const uint8_t *data, size_t size) {
  append(data, size);
}

SecretBytes::~SecretBytes() {
  clear();
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : mData(other.mData), mSize(other.mSize), mCapacity(other.mCapacity) {
  other.mData = nullptr;
  other.mSize = other.mCapacity = 0;
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept {
  if (this != &other) {
    clear();
    std::swap(mData, other.mData);
    std::swap(mSize, other.mSize);
    std::swap(mCapacity, other.mCapacity);
  }
  return *this;
}

void SecretBytes::append(const uint8_t *data, size_t size) {
  if (mSize + size > mCapacity) {
    const size_t capacity = std::max(mSize + size, mCapacity * 2 + 32);
    uint8_t *grown = new uint8_t[capacity];
    if (mSize > 0)
      std::memcpy(grown, mData, mSize);
    const size_t keep = mSize;
    clear();
    mData = grown;
    mSize = keep;
    mCapacity = capacity;
  }
  if (size > 0)
    std::memcpy(mData + mSize, data, size);
  mSize += size;
}

void SecretBytes::clear() {
  if (mData) {
    ::explicit_bzero(mData, mCapacity);
    delete[] mData;
  }
  mData = nullptr;
  mSize = mCapacity = 0;
}

SecretBytes readPassphrase(int fd) {
  SecretBytes passphrase;
  uint8_t buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      ::explicit_bzero(buffer, sizeof buffer);
      throwErrno("cannot read the passphrase from standard input");
    }
    if (n == 0)
      break;
    const auto *nul = static_cast<const uint8_t *>(std::memchr(buffer, 0, size_t(n)));
    passphrase.append(buffer, nul ? size_t(nul - buffer) : size_t(n));
    if (nul || passphrase.size() > kMaxPassphrase)
      break;
  }
  ::explicit_bzero(buffer, sizeof buffer);
  if (passphrase.size() > kMaxPassphrase)
    throw Error("the passphrase on standard input is too long");
  if (passphrase.empty())
    throw Error("no passphrase on standard input");
  return passphrase;
}

} // namespace diskimage::encrypted
