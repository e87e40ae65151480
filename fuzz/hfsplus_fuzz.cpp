// libFuzzer target for the HFS+ reader on a bare volume: header, catalog, tree and files.
#include "fuzzbounds.h"

#include "diskimage/hfsplus/volumereader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzbounds::refusedOnlyWithError([&] {
    const diskimage::MemoryDevice device(std::vector<uint8_t>(data, data + size));
    fuzzbounds::readEverything(diskimage::hfsplus::VolumeReader(device, 0));
  });
}
