// libFuzzer target for the APFS reader on a bare container, as attach reads one: checkpoint,
// object maps, the volume's file-system tree and its files.
#include "fuzzbounds.h"

#include "diskimage/apfs/containerreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzbounds::refusedOnlyWithError([&] {
    const diskimage::MemoryDevice device(std::vector<uint8_t>(data, data + size));
    fuzzbounds::readEverything(diskimage::apfs::ContainerReader(device, 0));
  });
}
