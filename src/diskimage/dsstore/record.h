#pragma once

#include "diskimage/binary/bytes.h"

#include <cstdint>
#include <string>

namespace diskimage::dsstore {

// One record of a .DS_Store file: a property (`code`, e.g. "Iloc") of the entry `name` of the
// folder ("." for the folder itself), with a typed value.
struct Record {
  enum class Type { Bool, Long, Shor, Blob, Type, Ustr, Comp, Dutc };

  static Record boolean(std::u16string name, std::string code, bool v);
  static Record longValue(std::u16string name, std::string code, std::uint32_t v);
  static Record blob(std::u16string name, std::string code, binary::Bytes bytes);
  static Record typeCode(std::u16string name, std::string code, std::string fourCC);

  std::u16string name;
  std::string code; // four characters
  Type type = Type::Long;
  std::uint64_t number = 0; // bool, long, shor, comp, dutc
  binary::Bytes bytes;      // blob
  std::string fourCC;       // type
  std::u16string text;      // ustr

  bool operator==(const Record &) const = default;
};

// The record order of the file: names as an HFS+ catalog orders them, then the code.
bool recordLess(const Record &a, const Record &b);

} // namespace diskimage::dsstore
