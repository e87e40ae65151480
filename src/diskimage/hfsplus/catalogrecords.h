#pragma once

#include "diskimage/hfsplus/btreewriter.h"

#include <cstdint>
#include <string>

// Encoding of catalog B-tree keys and records (TN1150 "Catalog File").
namespace diskimage::hfsplus {

struct CatalogAttributes {
  uint32_t cnid = 0;
  uint16_t flags = 0; // record flags beyond those the record's kind and fields imply
  uint32_t createDate = 0, contentModDate = 0, attributeModDate = 0, accessDate = 0;
  uint32_t owner = 0, group = 0;
  uint8_t ownerFlags = 0; // BSD owner flags
  uint16_t mode = 0;      // with the file-type bits
  uint32_t linkCount = 0; // kept in the BSD info's special field
  uint16_t finderFlags = 0;
  int16_t locationV = 0, locationH = 0; // the icon's place in its folder
  uint32_t dateAdded = 0; // when the entry came into its folder, Unix seconds; 0: none
  uint32_t textEncoding = 0;
};

// Key {parent CNID, name}, with its key length in front.
std::vector<uint8_t> catalogKey(uint32_t parent, const std::u16string &name);
std::vector<uint8_t> folderRecord(const CatalogAttributes &attributes, uint32_t valence);
// A file whose data fork is `blocks` blocks from `startBlock` (one extent) holding `size` bytes.
std::vector<uint8_t> fileRecord(const CatalogAttributes &attributes, uint32_t fileType,
                                uint32_t creator, uint64_t size, uint32_t startBlock,
                                uint32_t blocks);
std::vector<uint8_t> threadRecord(bool folder, uint32_t parent, const std::u16string &name);

// Fork data with one extent.
void storeFork(uint8_t *at, uint64_t logicalSize, uint32_t clumpSize, uint32_t startBlock,
               uint32_t blocks);

} // namespace diskimage::hfsplus
