#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Just enough of an XML property list for a UDIF trailer: the entries of
// resource-fork → blkx, each with its Name (or CFName) and its decoded Data.
namespace diskimage::udif {

struct BlkxEntry {
  std::string name;
  std::vector<uint8_t> data;
};

// Throws Error when the list has no blkx array or an entry has no data.
std::vector<BlkxEntry> parseBlkx(const std::string &xml);

} // namespace diskimage::udif
