// libFuzzer target for the encrypted image header: what decodes must encode to a header that
// decodes to the same values.
#include "fuzzbounds.h"

#include "diskimage/encrypted/format.h"

namespace enc = diskimage::encrypted;

namespace {

bool same(const enc::Header &a, const enc::Header &b) {
  return a.keyBits == b.keyBits && a.uuid == b.uuid && a.blockSize == b.blockSize &&
         a.payloadSize == b.payloadSize && a.payloadOffset == b.payloadOffset &&
         a.passphrase.iterations == b.passphrase.iterations &&
         a.passphrase.salt == b.passphrase.salt && a.passphrase.iv == b.passphrase.iv &&
         a.passphrase.wrappedKeys == b.passphrase.wrappedKeys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  enc::Header header;
  try {
    header = enc::decodeHeader(std::span<const uint8_t>(data, size));
  } catch (const diskimage::Error &) {
    return 0;
  }
  if (!same(enc::decodeHeader(enc::encodeHeader(header)), header))
    std::abort();
  return 0;
}
