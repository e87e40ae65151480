#include "diskimage/dsstore/record.h"

#include "diskimage/hfsplus/names.h"

namespace diskimage::dsstore {

namespace {

// A record of the given type for the entry name under code; its value is still to be set.
Record keyed(std::u16string name, std::string code, Record::Type type) {
  Record r;
  r.name = std::move(name);
  r.code = std::move(code);
  r.type = type;
  return r;
}

} // namespace

Record Record::boolean(std::u16string name, std::string code, bool v) {
  Record r = keyed(std::move(name), std::move(code), Type::Bool);
  r.number = v ? 1 : 0;
  return r;
}

Record Record::longValue(std::u16string name, std::string code, std::uint32_t v) {
  Record r = keyed(std::move(name), std::move(code), Type::Long);
  r.number = v;
  return r;
}

Record Record::blob(std::u16string name, std::string code, binary::Bytes bytes) {
  Record r = keyed(std::move(name), std::move(code), Type::Blob);
  r.bytes = std::move(bytes);
  return r;
}

Record Record::typeCode(std::u16string name, std::string code, std::string fourCC) {
  Record r = keyed(std::move(name), std::move(code), Type::Type);
  r.fourCC = std::move(fourCC);
  return r;
}

bool recordLess(const Record &a, const Record &b) {
  // Names sort as in an HFS+ catalog folder: case-insensitively, by TN1150's rule.
  if (const int order = hfsplus::compareNames(a.name, b.name); order != 0)
    return order < 0;
  return a.code < b.code;
}

} // namespace diskimage::dsstore
