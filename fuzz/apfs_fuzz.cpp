// libFuzzer target for the APFS reader on a bare container, as attach reads one: checkpoint,
// object maps, the volume's file-system tree and its files.
#include "fuzzbounds.h"

#include "diskimage/apfs/checksum.h"
#include "diskimage/apfs/containerreader.h"
#include "diskimage/apfs/format.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // An input of whole blocks has each block's checksum made right, so that mutations reach the
  // objects' contents instead of stopping at their checksums; other inputs stay as they are.
  constexpr size_t block = diskimage::apfs::kBlockSize;
  if (size % block == 0)
    for (size_t at = 0; at < size; at += block)
      if (std::any_of(&bytes[at], &bytes[at] + block, [](uint8_t b) { return b != 0; }))
        diskimage::apfs::sealObject(&bytes[at], block);
  return fuzzbounds::refusedOnlyWithError([&] {
    const diskimage::MemoryDevice device(std::move(bytes));
    fuzzbounds::readEverything(diskimage::apfs::ContainerReader(device, 0));
  });
}
