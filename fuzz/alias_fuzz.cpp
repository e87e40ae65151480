// libFuzzer target for the alias record reader.
#include "fuzzbounds.h"

#include "diskimage/alias/aliasrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzbounds::refusedOnlyWithError(
      [&] { diskimage::alias::read(diskimage::binary::Bytes(data, data + size)); });
}
