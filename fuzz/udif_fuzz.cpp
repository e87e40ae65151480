// libFuzzer target for the UDIF reader and the volume inside, the way attach reads an image:
// open, verify, then the HFS+ volume or APFS container (by its magic), its tree and its files.
#include "fuzzbounds.h"

#include "diskimage/apfs/containerreader.h"
#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/udif/imagereader.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzbounds::refusedOnlyWithError([&] {
    diskimage::udif::ImageReader reader(
        std::make_unique<diskimage::MemoryDevice>(std::vector<uint8_t>(data, data + size)));
    reader.verify();
    const uint64_t offset = reader.volumeOffset();
    if (diskimage::apfs::ContainerReader::isContainer(reader, offset))
      fuzzbounds::readEverything(diskimage::apfs::ContainerReader(reader, offset));
    else
      fuzzbounds::readEverything(diskimage::hfsplus::VolumeReader(reader, offset));
  });
}
