#include "diskimage/binary/bytes.h"

#include <cstring>

namespace diskimage::binary {

void Writer::u16(std::uint16_t v) {
  mData.push_back(std::uint8_t(v >> 8));
  mData.push_back(std::uint8_t(v));
}

void Writer::u32(std::uint32_t v) {
  u16(std::uint16_t(v >> 16));
  u16(std::uint16_t(v));
}

void Writer::u64(std::uint64_t v) {
  u32(std::uint32_t(v >> 32));
  u32(std::uint32_t(v));
}

void Writer::fourCC(std::string_view code) {
  for (std::size_t i = 0; i < 4; ++i)
    mData.push_back(i < code.size() ? std::uint8_t(code[i]) : std::uint8_t(' '));
}

void Writer::bytes(const void *data, std::size_t size) {
  const auto *p = static_cast<const std::uint8_t *>(data);
  mData.insert(mData.end(), p, p + size);
}

void Writer::patchU16(std::size_t offset, std::uint16_t v) {
  mData.at(offset) = std::uint8_t(v >> 8);
  mData.at(offset + 1) = std::uint8_t(v);
}

void Writer::patchU32(std::size_t offset, std::uint32_t v) {
  patchU16(offset, std::uint16_t(v >> 16));
  patchU16(offset + 2, std::uint16_t(v));
}

const std::uint8_t *Reader::need(std::size_t count) {
  if (count > mSize - mPos)
    fail("truncated at offset " + std::to_string(mPos));
  const std::uint8_t *p = mData + mPos;
  mPos += count;
  return p;
}

std::uint8_t Reader::u8() {
  return *need(1);
}

std::uint16_t Reader::u16() {
  const std::uint8_t *p = need(2);
  return std::uint16_t(p[0] << 8 | p[1]);
}

std::uint32_t Reader::u32() {
  const std::uint32_t hi = u16();
  return hi << 16 | u16();
}

std::uint64_t Reader::u64() {
  const std::uint64_t hi = u32();
  return hi << 32 | u32();
}

std::string Reader::fourCC() {
  const std::uint8_t *p = need(4);
  return std::string(reinterpret_cast<const char *>(p), 4);
}

Bytes Reader::bytes(std::size_t count) {
  const std::uint8_t *p = need(count);
  return Bytes(p, p + count);
}

void Reader::skip(std::size_t count) {
  need(count);
}

void Reader::seek(std::size_t offset) {
  if (offset > mSize)
    fail("offset " + std::to_string(offset) + " lies beyond the end");
  mPos = offset;
}

void Reader::fail(const std::string &problem) const {
  throw Error(mWhat + ": " + problem);
}

} // namespace diskimage::binary
