#pragma once

#include <cstdint>
#include <string>

// File names as a case-insensitive APFS volume compares and hashes them: the name is
// case-folded and canonically decomposed, and its directory record carries the CRC-32C of that
// form's UTF-32 code points.
namespace diskimage::apfs {

constexpr size_t kMaxNameBytes = 255; // UTF-8 bytes, without the terminating NUL

// The folded, decomposed form; two names in one folder clash when these are equal. Throws
// Error for a name that is not valid UTF-8.
std::u32string foldedName(const std::string &name);
// The 22-bit hash stored with a directory record, for a `foldedName`.
uint32_t nameHash(const std::u32string &folded);

} // namespace diskimage::apfs
