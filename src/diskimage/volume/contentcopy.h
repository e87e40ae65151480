#pragma once

#include "diskimage/io/blockdevice.h"
#include "diskimage/volume/sourcetree.h"

#include <cstdint>
#include <vector>

// Copying the files of a source tree onto the volume being written.
namespace diskimage::volume {

// A file's place on the volume: the bytes of the file at `entry->path` go to `offset`, and
// zeros follow up to `end` (the end of its last block).
struct ContentCopy {
  const SourceEntry *entry;
  uint64_t offset;
  uint64_t end;
};

// Copies every file to its place on `device`, its holes as holes (BlockDevice::copyFromFile),
// on several threads when the device takes writes from several at once. Throws Error, for the
// first such file in the list, when a file cannot be read or its size is no longer
// `entry->size`.
void copyContents(const std::vector<ContentCopy> &copies, BlockDevice &device);

} // namespace diskimage::volume
