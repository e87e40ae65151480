#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace diskimage::encrypted {

// Bytes that must not outlive their use: passphrases and keys. The buffer is wiped when it
// grows, shrinks or is destroyed, and it cannot be copied, so no stray copy stays in memory.
class SecretBytes {
public:
  SecretBytes() = default;
  explicit SecretBytes(size_t size);
  SecretBytes(const uint8_t *data, size_t size);
  ~SecretBytes();
  SecretBytes(SecretBytes &&other) noexcept;
  SecretBytes &operator=(SecretBytes &&other) noexcept;
  SecretBytes(const SecretBytes &) = delete;
  SecretBytes &operator=(const SecretBytes &) = delete;

  uint8_t *data() { return mData; }
  const uint8_t *data() const { return mData; }
  size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  std::span<const uint8_t> bytes() const { return {mData, mSize}; }

  void append(const uint8_t *data, size_t size);
  // Wipes and frees the bytes.
  void clear();

private:
  uint8_t *mData = nullptr;
  size_t mSize = 0;
  size_t mCapacity = 0;
};

// Reads a passphrase from `fd` (standard input for -stdinpass): everything up to the first
// NUL byte or the end of the input, kept exactly (a trailing newline is part of it). Throws
// diskimage::Error when nothing was read or the input is longer than any passphrase.
SecretBytes readPassphrase(int fd);

} // namespace diskimage::encrypted
