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

} // namespace diskimage::unicode
