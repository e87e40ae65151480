#include "diskimage/dsstore/bplist.h"

#include "diskimage/binary/unicode.h"

#include <bit>
#include <cstring>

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

} // namespace

binary::Bytes write(const Value &root) {
  ObjectTable table(objectCount(root));
  table.add(root);
  return table.finish();
}

} // namespace diskimage::bplist
