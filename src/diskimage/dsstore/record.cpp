#include "diskimage/dsstore/record.h"

#include <algorithm>

namespace diskimage::dsstore {

Record Record::boolean(std::u16string name, std::string code, bool v) {
  Record r;
  r.name = std::move(name);
  r.code = std::move(code);
  r.type = Type::Bool;
  r.number = v ? 1 : 0;
  return r;
}

Record Record::longValue(std::u16string name, std::string code, std::uint32_t v) {
  Record r;
  r.name = std::move(name);
  r.code = std::move(code);
  r.type = Type::Long;
  r.number = v;
  return r;
}

Record Record::blob(std::u16string name, std::string code, binary::Bytes bytes) {
  Record r;
  r.name = std::move(name);
  r.code = std::move(code);
  r.type = Type::Blob;
  r.bytes = std::move(bytes);
  return r;
}

Record Record::typeCode(std::u16string name, std::string code, std::string fourCC) {
  Record r;
  r.name = std::move(name);
  r.code = std::move(code);
  r.type = Type::Type;
  r.fourCC = std::move(fourCC);
  return r;
}

namespace {

char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z')
    return char16_t(c + 32);
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
    return char16_t(c + 32);
  return c;
}

} // namespace

bool recordLess(const Record &a, const Record &b) {
  const auto folded = [](char16_t x, char16_t y) { return fold(x) < fold(y); };
  if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                   folded))
    return true;
  if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                   folded))
    return false;
  return a.code < b.code;
}

} // namespace diskimage::dsstore
