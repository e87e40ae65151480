#include "diskimage/binary/bytes.h"

#include "diskimage/io/endian.h"

namespace diskimage::binary {

void Writer::u16(std::uint16_t v) {
  mData.resize(mData.size() + 2);
  storeBE16(mData.data() + mData.size() - 2, v);
}

void Writer::u32(std::uint32_t v) {
  mData.resize(mData.size() + 4);
  storeBE32(mData.data() + mData.size() - 4, v);
}

void Writer::u64(std::uint64_t v) {
  mData.resize(mData.size() + 8);
  storeBE64(mData.data() + mData.size() - 8, v);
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
  storeBE16(&mData.at(offset + 1) - 1, v);
}

void Writer::patchU32(std::size_t offset, std::uint32_t v) {
  storeBE32(&mData.at(offset + 3) - 3, v);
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
  return loadBE16(need(2));
}

std::uint32_t Reader::u32() {
  return loadBE32(need(4));
}

std::uint64_t Reader::u64() {
  return loadBE64(need(8));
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
