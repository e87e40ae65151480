#pragma once

#include "diskimage/io/error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Big-endian byte building and bounds-checked reading, shared by the Finder-side formats
// (.DS_Store, alias records, binary property lists, ICNS).
namespace diskimage::binary {

using Bytes = std::vector<std::uint8_t>;

class Writer {
public:
  void u8(std::uint8_t v) { mData.push_back(v); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void u64(std::uint64_t v);
  // Four ASCII characters, as type codes are stored.
  void fourCC(std::string_view code);
  void bytes(const void *data, std::size_t size);
  void bytes(const Bytes &data) { bytes(data.data(), data.size()); }
  void zeros(std::size_t count) { mData.insert(mData.end(), count, 0); }
  void patchU16(std::size_t offset, std::uint16_t v);
  void patchU32(std::size_t offset, std::uint32_t v);

  std::size_t size() const { return mData.size(); }
  const Bytes &data() const { return mData; }
  Bytes take() { return std::move(mData); }

private:
  Bytes mData;
};

class Reader {
public:
  // `what` names the structure in error messages.
  Reader(const std::uint8_t *data, std::size_t size, std::string what)
      : mData(data), mSize(size), mWhat(std::move(what)) {}
  Reader(const Bytes &data, std::string what) : Reader(data.data(), data.size(), std::move(what)) {}

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::uint64_t u64();
  std::string fourCC();
  Bytes bytes(std::size_t count);
  void skip(std::size_t count);
  void seek(std::size_t offset);

  std::size_t position() const { return mPos; }
  std::size_t size() const { return mSize; }
  std::size_t remaining() const { return mSize - mPos; }
  [[noreturn]] void fail(const std::string &problem) const;

private:
  const std::uint8_t *need(std::size_t count);

  const std::uint8_t *mData;
  std::size_t mSize;
  std::size_t mPos = 0;
  std::string mWhat;
};

} // namespace diskimage::binary
