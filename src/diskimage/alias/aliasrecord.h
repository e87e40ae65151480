#pragma once

#include "diskimage/binary/bytes.h"
#include "diskimage/binary/unicode.h"

#include <cstdint>
#include <string>
#include <vector>

// Version-2 alias records, as the Finder stores the background picture of a window.
namespace diskimage::alias {

// Everything a Finder alias names about its target. Texts are UTF-8 Finder names (a "/" may
// stand in them); dates are seconds since 1904-01-01 GMT, as HFS+ catalog records keep them.
struct Target {
  std::string volumeName;
  std::uint32_t volumeCreated = 0; // the root folder's creation date, which the Finder compares
  std::string mountPoint;          // where a Mac mounts the volume: "/Volumes/" + name
  std::string fileName;
  std::uint32_t fileCnid = 0;
  std::uint32_t fileCreated = 0;
  std::string parentName;
  std::uint32_t parentCnid = 0;
  // CNIDs of the folders between the volume root and the target, nearest first.
  std::vector<std::uint32_t> folderCnids;
  std::string volumePath; // the target's path from the volume root: "/.background/x.tiff"
  bool isFolder = false;

  bool operator==(const Target &) const = default;
};

// The record for a target on a volume that keeps names in `names`: the Unicode names of the
// file and volume are stored in that form, the Mac Roman ones composed. Both dates are stored
// twice: in seconds and in 1/65536 seconds. Throws diskimage::Error for a name that cannot be
// stored.
binary::Bytes write(const Target &target, unicode::NameForm names);

// Reads back what write() stores (the Unicode names as stored). Throws diskimage::Error.
Target read(const binary::Bytes &record);

} // namespace diskimage::alias
