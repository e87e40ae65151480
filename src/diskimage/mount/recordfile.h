#pragma once

#include "diskimage/mount/deviceregistry.h"

#include <string>

// The text form of one device record: one "key<TAB>value" line per field and one
// "entry<TAB>cnid<TAB>flags<TAB>createDate<TAB>path" line per entry. Backslash, tab and newline
// in values are escaped as \\, \t and \n; "state" is attaching, attached, detaching or detached
// (attached when missing), "names" is decomposed or as-created (decomposed when missing) and
// "owner" is "pid:startTime". Writing goes through a temporary file
// and a rename. Reading throws diskimage::Error for a damaged record.
namespace diskimage::mount {

DeviceRecord readRecordFile(const std::string &path);
void writeRecordFile(const std::string &path, const DeviceRecord &record);

} // namespace diskimage::mount
