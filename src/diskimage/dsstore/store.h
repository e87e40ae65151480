#pragma once

#include "diskimage/binary/bytes.h"
#include "diskimage/dsstore/record.h"

#include <vector>

// Reading and writing whole .DS_Store files.
namespace diskimage::dsstore {

// A complete file holding the records, sorted into the file's order. Throws
// diskimage::Error when a single record does not fit a B-tree page.
binary::Bytes write(std::vector<Record> records);

// The records of a file, in file order. Throws diskimage::Error on a malformed file.
std::vector<Record> read(const binary::Bytes &file);

} // namespace diskimage::dsstore
