// libFuzzer target for the .DS_Store reader: what reads must write and read back the same.
#include "fuzzbounds.h"

#include "diskimage/dsstore/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<diskimage::dsstore::Record> records;
  try {
    records = diskimage::dsstore::read(diskimage::binary::Bytes(data, data + size));
  } catch (const diskimage::Error &) {
    return 0;
  }
  // Only a file in strict record order has one form to compare with.
  for (size_t i = 1; i < records.size(); ++i)
    if (!diskimage::dsstore::recordLess(records[i - 1], records[i]))
      return 0;
  return fuzzbounds::refusedOnlyWithError([&] {
    // A record too large for one page may be refused on writing; nothing else may differ.
    if (diskimage::dsstore::read(diskimage::dsstore::write(records)) != records)
      std::abort();
  });
}
