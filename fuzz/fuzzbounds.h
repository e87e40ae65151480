#pragma once

#include "diskimage/io/error.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

// Shared by the disk-image fuzz targets: a reader may refuse its input only with
// diskimage::Error; anything else that escapes (another exception, a crash) is a finding.
namespace fuzzbounds {

// Bytes a target expands or copies out of one input at most, so a slow input is one that
// does real work, not one that asks for much.
constexpr uint64_t kMaxOutput = 64u << 20;

template <typename Body> int refusedOnlyWithError(Body body) {
  try {
    body();
  } catch (const diskimage::Error &) {
  }
  return 0;
}

// Reads a volume's tree and every file in it, as attach does: each file from its start and
// again from its middle (reads that start inside an extent), kMaxOutput bytes in all.
template <typename Volume> void readEverything(const Volume &volume) {
  const auto root = volume.tree();
  using Entry = std::remove_cvref_t<decltype(root)>;
  std::vector<const Entry *> pending{&root};
  uint64_t budget = kMaxOutput;
  std::vector<uint8_t> buffer;
  while (!pending.empty()) {
    const Entry *folder = pending.back();
    pending.pop_back();
    for (const Entry &e : folder->children) {
      pending.push_back(&e);
      if (e.kind != Entry::Kind::File)
        continue;
      const uint64_t n = std::min(e.size, budget);
      buffer.resize(size_t(n));
      volume.readFile(e.cnid, 0, buffer.data(), buffer.size());
      if (n > 1)
        volume.readFile(e.cnid, n / 2, buffer.data(), size_t(n - n / 2));
      budget -= n;
    }
  }
}

} // namespace fuzzbounds
