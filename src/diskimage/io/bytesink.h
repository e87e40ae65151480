#pragma once

#include "diskimage/io/blockdevice.h"

#include <cstdint>

// A write-once, append-only byte stream. Image writers emit their file strictly in order
// through one, so a wrapper (an encrypting container, say) can sit between them and the file.
namespace diskimage {

class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual void write(const void *data, size_t length) = 0;
  virtual uint64_t position() const = 0;
  // Called once after the last write: flushes whatever the sink still holds.
  virtual void finish() {}
};

// Appends to a fresh device from offset 0; blocks of zeros become holes in a file.
class DeviceSink : public ByteSink {
public:
  explicit DeviceSink(BlockDevice &device) : mDevice(device) {}
  void write(const void *data, size_t length) override {
    mDevice.writeSparse(mPosition, data, length);
    mPosition += length;
  }
  uint64_t position() const override { return mPosition; }

private:
  BlockDevice &mDevice;
  uint64_t mPosition = 0;
};

} // namespace diskimage
