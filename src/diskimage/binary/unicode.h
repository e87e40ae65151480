#pragma once

#include <string>
#include <string_view>

// Conversions between the UTF-8 of file names on this host and the UTF-16 and Mac Roman
// texts that Finder structures store.
namespace diskimage::unicode {

// Invalid UTF-8 sequences become U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);
// Mac Roman of the composed (NFC) text; characters without a Mac Roman form become '?'.
std::string macRomanFromUtf8(std::string_view text);

// How a volume keeps the names of its entries. The Finder names an entry as the file system
// returns it, so its own records (a .DS_Store's record names, an alias's Unicode names) must
// hold each name in this form too.
enum class NameForm {
  decomposed, // HFS+: canonically decomposed, as TN1150 has it
  asCreated,  // APFS: each name as it was created
};

// The entry named `posixName` (UTF-8) as the Finder's records name it on a volume that keeps
// names in `form`: UTF-16, with the Finder's "/" for the POSIX ":". Throws Error for invalid
// UTF-8 or a name over 255 UTF-16 units.
std::u16string finderName(const std::string &posixName, NameForm form);

} // namespace diskimage::unicode
