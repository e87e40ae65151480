#include "diskimage/hfsplus/names.h"

#include "diskimage/io/error.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace diskimage::hfsplus {

namespace {

bool keptComposed(UChar32 c) {
  return (c >= 0x2000 && c <= 0x2FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x2F800 && c <= 0x2FAFF);
}

// Decomposes each run outside the excluded ranges; the excluded characters stay as they are.
icu::UnicodeString decomposed(const icu::UnicodeString &text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status))
    throw Error("Unicode decomposition is not available");
  icu::UnicodeString out, run;
  auto flush = [&] {
    if (run.isEmpty())
      return;
    UErrorCode rc = U_ZERO_ERROR;
    out += nfd->normalize(run, rc);
    if (U_FAILURE(rc))
      throw Error("cannot decompose a file name");
    run.remove();
  };
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (keptComposed(c)) {
      flush();
      out.append(c);
    } else {
      run.append(c);
    }
  }
  flush();
  return out;
}

bool ignorable(char16_t c) {
  return (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x206A && c <= 0x206F) || c == 0xFEFF;
}

bool assignedByUnicode2(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  return age[0] != 0 && (age[0] < 2 || (age[0] == 2 && age[1] <= 1));
}

// The case folding of TN1150's comparison table: lower case for the code pages that the table
// covers (Latin, Greek, Cyrillic, Armenian, Georgian, Roman numerals, full-width forms), as of
// the Unicode version the table was made from.
char16_t folded(char16_t c) {
  if (c < 0x80)
    return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
  if (c >= 0x10A0 && c <= 0x10C5)
    return char16_t(c + 0x30); // Georgian capitals fold to the Mkhedruli letters
  if (c >= 0x2160 && c <= 0x216F)
    return char16_t(c + 0x10); // Roman numerals; the other letterlike symbols stay
  const unsigned page = c >> 8;
  if (page != 0x00 && page != 0x01 && page != 0x03 && page != 0x04 && page != 0x05 && page != 0xFF)
    return c;
  const UChar32 lower = u_tolower(c);
  if (lower == c || lower > 0xFFFF || !assignedByUnicode2(c) || !assignedByUnicode2(lower))
    return c;
  return char16_t(lower);
}

} // namespace

std::u16string catalogName(const std::string &posixName) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(posixName);
  std::string check;
  text.toUTF8String(check);
  if (check != posixName || text.indexOf(char16_t(0xFFFD)) >= 0)
    throw Error("file name is not valid UTF-8: " + posixName);
  text = decomposed(text);
  if (text.length() > int32_t(kMaxNameLength))
    throw Error("file name longer than 255 UTF-16 units: " + posixName);
  std::u16string out(text.getBuffer(), size_t(text.length()));
  for (char16_t &c : out)
    if (c == u':')
      c = u'/';
  return out;
}

std::string posixName(const std::u16string &catalogName) {
  std::u16string name = catalogName;
  for (char16_t &c : name)
    if (c == u'/')
      c = u':';
  std::string out;
  icu::UnicodeString(name.data(), int32_t(name.size())).toUTF8String(out);
  return out;
}

int compareNames(const std::u16string &a, const std::u16string &b) {
  size_t i = 0, j = 0;
  for (;;) {
    char16_t ca = 0, cb = 0;
    while (i < a.size() && ca == 0) {
      const char16_t c = a[i++];
      ca = c == 0 ? char16_t(0xFFFF) : ignorable(c) ? 0 : folded(c);
    }
    while (j < b.size() && cb == 0) {
      const char16_t c = b[j++];
      cb = c == 0 ? char16_t(0xFFFF) : ignorable(c) ? 0 : folded(c);
    }
    if (ca != cb)
      return ca < cb ? -1 : 1;
    if (ca == 0)
      return 0;
  }
}

} // namespace diskimage::hfsplus
