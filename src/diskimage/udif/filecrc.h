#pragma once

#include "diskimage/io/blockdevice.h"

#include <cstdint>

namespace diskimage::udif {

// CRC32 of the file's bytes [offset, offset + length): its stored runs are read on all cores in
// pieces, its holes count as zeros without being read.
uint32_t fileCrc(const FileDevice &file, uint64_t offset, uint64_t length);

} // namespace diskimage::udif
