// libFuzzer target for the HFS+ reader on a bare volume: header, catalog, tree and files.
#include "fuzzbounds.h"

#include "diskimage/hfsplus/volumereader.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzbounds::refusedOnlyWithError([&] {
    const diskimage::MemoryDevice device(std::vector<uint8_t>(data, data + size));
    const diskimage::hfsplus::VolumeReader volume(device, 0);
    std::vector<const diskimage::volume::SourceEntry *> pending;
    const diskimage::volume::SourceEntry root = volume.tree();
    pending.push_back(&root);
    uint64_t budget = fuzzbounds::kMaxOutput;
    std::vector<uint8_t> buffer;
    while (!pending.empty()) {
      const auto *folder = pending.back();
      pending.pop_back();
      for (const auto &e : folder->children) {
        pending.push_back(&e);
        if (e.kind != diskimage::volume::SourceEntry::Kind::File)
          continue;
        const uint64_t n = std::min(e.size, budget);
        buffer.resize(size_t(n));
        // From the middle too: reads that start inside an extent.
        volume.readFile(e.cnid, 0, buffer.data(), buffer.size());
        if (n > 1)
          volume.readFile(e.cnid, n / 2, buffer.data(), size_t(n - n / 2));
        budget -= n;
      }
    }
  });
}
