// libFuzzer target for the UDIF reader and the HFS+ volume inside, the way attach reads an
// image: open, verify, read the volume's tree and its files.
#include "fuzzbounds.h"

#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/udif/imagereader.h"

#include <algorithm>
#include <vector>

namespace {

void readFiles(const diskimage::hfsplus::VolumeReader &volume,
               const diskimage::volume::SourceEntry &folder, uint64_t &budget) {
  std::vector<uint8_t> buffer;
  for (const auto &e : folder.children) {
    if (e.kind == diskimage::volume::SourceEntry::Kind::File) {
      const uint64_t n = std::min(e.size, budget);
      buffer.resize(size_t(n));
      volume.readFile(e.cnid, 0, buffer.data(), buffer.size());
      budget -= n;
    }
    readFiles(volume, e, budget);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzbounds::refusedOnlyWithError([&] {
    diskimage::udif::ImageReader reader(
        std::make_unique<diskimage::MemoryDevice>(std::vector<uint8_t>(data, data + size)));
    reader.verify();
    const diskimage::hfsplus::VolumeReader volume(reader, reader.volumeOffset());
    uint64_t budget = fuzzbounds::kMaxOutput;
    readFiles(volume, volume.tree(), budget);
  });
}
