#include "diskimage/apfs/names.h"

#include "diskimage/apfs/checksum.h"
#include "diskimage/io/error.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace diskimage::apfs {

std::u32string foldedName(const std::string &name) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text;
  // ICU's lenient UTF-8 decoding would hide invalid bytes, so check first.
  int32_t at = 0;
  const auto *bytes = reinterpret_cast<const uint8_t *>(name.data());
  const int32_t length = int32_t(name.size());
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0)
      throw Error("the name \"" + name + "\" is not valid UTF-8");
    text.append(c);
  }
  text.foldCase(U_FOLD_CASE_DEFAULT);
  const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposed = nfd->normalize(text, status);
  if (U_FAILURE(status))
    throw Error("cannot normalise the name \"" + name + "\"");
  std::u32string out;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    out.push_back(char32_t(c));
    i += U16_LENGTH(c);
  }
  return out;
}

uint32_t nameHash(const std::u32string &folded) {
  uint32_t crc = 0xffffffffu;
  for (const char32_t c : folded) {
    const uint8_t le[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    crc = crc32c(crc, le, sizeof le);
  }
  return crc & 0x3fffff;
}

} // namespace diskimage::apfs
