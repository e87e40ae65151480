#include "diskimage/dsstore/bplist.h"

#include "diskimage/binary/unicode.h"
#include "diskimage/io/error.h"

#include <bit>
#include <cstring>
#include <optional>

namespace diskimage::bplist {

Value Value::boolean(bool v) {
  Value out;
  out.kind = Kind::Boolean;
  out.booleanValue = v;
  return out;
}

Value Value::integer(std::int64_t v) {
  Value out;
  out.kind = Kind::Integer;
  out.integerValue = v;
  return out;
}

Value Value::real(double v) {
  Value out;
  out.kind = Kind::Real;
  out.realValue = v;
  return out;
}

Value Value::string(std::string utf8) {
  Value out;
  out.kind = Kind::String;
  out.stringValue = std::move(utf8);
  return out;
}

Value Value::data(binary::Bytes bytes) {
  Value out;
  out.kind = Kind::Data;
  out.dataValue = std::move(bytes);
  return out;
}

Value Value::dictionary(std::vector<Entry> entries) {
  Value out;
  out.kind = Kind::Dictionary;
  out.entries = std::move(entries);
  return out;
}

namespace {

// The object table of one file: objects are numbered in the order they are added.
class ObjectTable {
public:
  explicit ObjectTable(std::size_t count) : mRefSize(count < 0x100 ? 1 : count < 0x10000 ? 2 : 4) {}

  std::uint64_t add(const Value &value) {
    const std::uint64_t index = mObjects.size();
    mObjects.emplace_back();
    binary::Writer w;
    switch (value.kind) {
    case Value::Kind::Boolean:
      w.u8(value.booleanValue ? 0x09 : 0x08);
      break;
    case Value::Kind::Integer:
      writeInteger(w, value.integerValue);
      break;
    case Value::Kind::Real: {
      w.u8(0x23);
      w.u64(std::bit_cast<std::uint64_t>(value.realValue));
      break;
    }
    case Value::Kind::String:
      writeString(w, value.stringValue);
      break;
    case Value::Kind::Data:
      writeMarker(w, 0x40, value.dataValue.size());
      w.bytes(value.dataValue);
      break;
    case Value::Kind::Dictionary: {
      std::vector<std::uint64_t> keys, values;
      for (const Entry &entry : value.entries)
        keys.push_back(add(Value::string(entry.key)));
      for (const Entry &entry : value.entries)
        values.push_back(add(entry.value));
      writeMarker(w, 0xD0, value.entries.size());
      for (std::uint64_t ref : keys)
        writeRef(w, ref);
      for (std::uint64_t ref : values)
        writeRef(w, ref);
      break;
    }
    }
    mObjects[index] = w.take();
    return index;
  }

  binary::Bytes finish() {
    binary::Writer out;
    out.bytes("bplist00", 8);
    std::vector<std::uint64_t> offsets;
    for (const binary::Bytes &object : mObjects) {
      offsets.push_back(out.size());
      out.bytes(object);
    }
    const std::uint64_t tableOffset = out.size();
    const int offsetSize = tableOffset < 0x100 ? 1 : tableOffset < 0x10000 ? 2 : 4;
    for (std::uint64_t offset : offsets)
      writeSized(out, offset, offsetSize);
    out.zeros(6);
    out.u8(std::uint8_t(offsetSize));
    out.u8(std::uint8_t(mRefSize));
    out.u64(mObjects.size());
    out.u64(0);
    out.u64(tableOffset);
    return out.take();
  }

private:
  static void writeSized(binary::Writer &w, std::uint64_t v, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
      w.u8(std::uint8_t(v >> shift));
  }

  static void writeInteger(binary::Writer &w, std::int64_t v) {
    // Negative numbers always take eight bytes.
    const auto u = std::uint64_t(v);
    const int log2 = v < 0 ? 3 : u < 0x100 ? 0 : u < 0x10000 ? 1 : u < 0x100000000 ? 2 : 3;
    w.u8(std::uint8_t(0x10 | log2));
    writeSized(w, u, 1 << log2);
  }

  // A marker with a count in its low nibble, or 0xF and the count as an integer object.
  static void writeMarker(binary::Writer &w, std::uint8_t type, std::size_t count) {
    if (count < 15) {
      w.u8(std::uint8_t(type | count));
    } else {
      w.u8(std::uint8_t(type | 0x0F));
      writeInteger(w, std::int64_t(count));
    }
  }

  static void writeString(binary::Writer &w, const std::string &utf8) {
    bool ascii = true;
    for (char c : utf8)
      ascii = ascii && std::uint8_t(c) < 0x80;
    if (ascii) {
      writeMarker(w, 0x50, utf8.size());
      w.bytes(utf8.data(), utf8.size());
      return;
    }
    const std::u16string utf16 = unicode::utf16FromUtf8(utf8);
    writeMarker(w, 0x60, utf16.size());
    for (char16_t c : utf16)
      w.u16(c);
  }

  void writeRef(binary::Writer &w, std::uint64_t ref) const { writeSized(w, ref, mRefSize); }

  int mRefSize;
  std::vector<binary::Bytes> mObjects;
};

std::size_t objectCount(const Value &value) {
  std::size_t count = 1;
  for (const Entry &entry : value.entries)
    count += 1 + objectCount(entry.value);
  return count;
}

// Objects of a whole file, decoded on demand from the trailer's offset table.
class ObjectReader {
public:
  explicit ObjectReader(const binary::Bytes &file) : mFile(file) {
    constexpr std::size_t kTrailer = 32;
    if (file.size() < 8 + kTrailer || std::memcmp(file.data(), "bplist00", 8) != 0)
      fail("not a binary property list");
    const std::size_t trailer = file.size() - kTrailer;
    mOffsetSize = file[trailer + 6];
    mRefSize = file[trailer + 7];
    mCount = sized(trailer + 8, 8);
    mTop = sized(trailer + 16, 8);
    mTable = sized(trailer + 24, 8);
    if (mOffsetSize < 1 || mOffsetSize > 8 || mRefSize < 1 || mRefSize > 8 || mTop >= mCount ||
        mTable > trailer || mCount > (trailer - mTable) / mOffsetSize)
      fail("damaged trailer");
  }

  Value root() {
    std::optional<Value> value = object(mTop, 0);
    if (!value || value->kind != Value::Kind::Dictionary)
      fail("the root is no dictionary");
    return std::move(*value);
  }

private:
  [[noreturn]] static void fail(const std::string &problem) {
    throw Error("property list: " + problem);
  }

  std::uint64_t sized(std::uint64_t at, std::size_t size) const {
    if (at > mFile.size() || size > mFile.size() - at)
      fail("an object reaches past the end");
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < size; ++k)
      v = v << 8 | mFile[at + k];
    return v;
  }

  // The count of a marker: its low nibble, or 0xF and an integer object after it.
  std::uint64_t count(std::uint64_t &at) const {
    const std::uint8_t low = mFile[at] & 0x0F;
    ++at;
    if (low != 0x0F)
      return low;
    const std::uint64_t marker = sized(at, 1);
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
      fail("a bad length");
    const std::size_t size = std::size_t(1) << (marker & 0x0F);
    const std::uint64_t n = sized(at + 1, size);
    at += 1 + size;
    return n;
  }

  // None for kinds this reader does not keep.
  std::optional<Value> object(std::uint64_t index, int depth) {
    if (index >= mCount || depth > 32)
      fail("a bad object reference");
    std::uint64_t at = sized(mTable + index * mOffsetSize, mOffsetSize);
    const std::uint8_t marker = std::uint8_t(sized(at, 1));
    const std::uint8_t low = marker & 0x0F;
    switch (marker >> 4) {
    case 0x0:
      if (marker == 0x08 || marker == 0x09)
        return Value::boolean(marker == 0x09);
      return std::nullopt;
    case 0x1: {
      if (low > 3)
        fail("a bad integer");
      const std::size_t size = std::size_t(1) << low;
      const std::uint64_t v = sized(at + 1, size);
      // One to four bytes are unsigned, eight signed.
      return Value::integer(size == 8 ? std::bit_cast<std::int64_t>(v) : std::int64_t(v));
    }
    case 0x2:
      if (low == 2)
        return Value::real(std::bit_cast<float>(std::uint32_t(sized(at + 1, 4))));
      if (low == 3)
        return Value::real(std::bit_cast<double>(sized(at + 1, 8)));
      fail("a bad real number");
    case 0x4: {
      const std::uint64_t n = count(at);
      sized(at, std::size_t(n)); // bounds
      return Value::data(binary::Bytes(mFile.begin() + long(at), mFile.begin() + long(at + n)));
    }
    case 0x5: {
      const std::uint64_t n = count(at);
      sized(at, std::size_t(n));
      return Value::string(std::string(mFile.begin() + long(at), mFile.begin() + long(at + n)));
    }
    case 0x6: {
      const std::uint64_t n = count(at);
      if (n > mFile.size() / 2)
        fail("an object reaches past the end");
      std::u16string text;
      for (std::uint64_t k = 0; k < n; ++k)
        text.push_back(char16_t(sized(at + 2 * k, 2)));
      return Value::string(unicode::utf8FromUtf16(text));
    }
    case 0xD: {
      const std::uint64_t n = count(at);
      if (n > mFile.size())
        fail("an object reaches past the end");
      std::vector<Entry> entries;
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::optional<Value> key = object(sized(at + k * mRefSize, mRefSize), depth + 1);
        if (!key || key->kind != Value::Kind::String)
          fail("a dictionary key is no string");
        std::optional<Value> value = object(sized(at + (n + k) * mRefSize, mRefSize), depth + 1);
        if (value)
          entries.push_back({key->stringValue, std::move(*value)});
      }
      return Value::dictionary(std::move(entries));
    }
    default:
      return std::nullopt;
    }
  }

  const binary::Bytes &mFile;
  std::size_t mOffsetSize = 0, mRefSize = 0;
  std::uint64_t mCount = 0, mTop = 0, mTable = 0;
};

} // namespace

binary::Bytes write(const Value &root) {
  ObjectTable table(objectCount(root));
  table.add(root);
  return table.finish();
}

Value read(const binary::Bytes &file) {
  return ObjectReader(file).root();
}

} // namespace diskimage::bplist
