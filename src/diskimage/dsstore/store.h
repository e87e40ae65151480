#pragma once

#include "diskimage/binary/bytes.h"
#include "diskimage/dsstore/record.h"

#include <vector>

// Reading and writing whole .DS_Store files.
namespace DsStore {

// A complete file holding the records, sorted into the file's order. Throws
// std::length_error when a single record does not fit a B-tree page.
Binary::Bytes write(std::vector<Record> records);

// The records of a file, in file order. Throws Binary::FormatError on a malformed file.
std::vector<Record> read(const Binary::Bytes &file);

} // namespace DsStore
