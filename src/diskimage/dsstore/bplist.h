#pragma once

#include "diskimage/binary/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

// Writer and reader of binary property lists ("bplist00"), the encoding of the Finder's window
// and view-option records.
namespace diskimage::bplist {

struct Entry;

struct Value {
  enum class Kind { Boolean, Integer, Real, String, Data, Dictionary };

  static Value boolean(bool v);
  static Value integer(std::int64_t v);
  static Value real(double v);
  static Value string(std::string utf8);
  static Value data(binary::Bytes bytes);
  static Value dictionary(std::vector<Entry> entries);

  Kind kind = Kind::Boolean;
  bool booleanValue = false;
  std::int64_t integerValue = 0;
  double realValue = 0;
  std::string stringValue;
  binary::Bytes dataValue;
  // Written in this order.
  std::vector<Entry> entries;
};

struct Entry {
  std::string key;
  Value value;
};

binary::Bytes write(const Value &root);

// The root object of a property list. Dictionary entries whose values are of other kinds
// (arrays, dates, …) are left out. Throws diskimage::Error for a malformed list or a root of
// another kind.
Value read(const binary::Bytes &file);

} // namespace diskimage::bplist
