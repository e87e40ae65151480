#pragma once

#include <string>

// File names as HFS Plus stores and orders them (TN1150): UTF-16, canonically decomposed
// except in the ranges U+2000–2FFF, U+F900–FAFF and U+2F800–2FAFF, at most 255 units, and
// compared by the case-insensitive "FastUnicodeCompare" rule (ignorable characters skipped,
// NUL sorting last). A POSIX ":" is a "/" in the catalog and the other way round.
namespace diskimage::hfsplus {

constexpr size_t kMaxNameLength = 255;

// The catalog form of a POSIX name; throws Error for invalid UTF-8 or a name over 255 units.
std::u16string catalogName(const std::string &posixName);
// The POSIX name (UTF-8) of a catalog name.
std::string posixName(const std::u16string &catalogName);

// <0, 0 or >0 as `a` sorts before, like or after `b` in a catalog folder.
int compareNames(const std::u16string &a, const std::u16string &b);

} // namespace diskimage::hfsplus
