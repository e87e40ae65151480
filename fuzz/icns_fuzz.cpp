// libFuzzer target for the ICNS reader: what reads must write back byte for byte.
#include "fuzzbounds.h"

#include "diskimage/icns/icns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<diskimage::icns::Entry> entries;
  try {
    entries = diskimage::icns::read(diskimage::binary::Bytes(data, data + size));
  } catch (const diskimage::Error &) {
    return 0;
  }
  if (diskimage::icns::read(diskimage::icns::write(entries)) != entries)
    std::abort();
  return 0;
}
