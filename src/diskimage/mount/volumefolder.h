#pragma once

#include "diskimage/mount/deviceregistry.h"
#include "diskimage/volume/sourcetree.h"

#include <map>
#include <set>
#include <string>

// The two directions between a volume and its mount folder.
namespace diskimage::mount {

// Writes the volume's tree into the empty folder `folder` (contents, links, modes, times) and
// returns each entry's CNID, Finder flags and creation date by relative path ("" is the root).
// Refuses files that hold more than the volume's size or than the folder's disk has free.
// File contents are copied on `threads` threads (0: one per core), which needs a volume whose
// device may be read from several threads at once; 1 for any other.
std::map<std::string, EntryInfo> unpackVolume(const volume::VolumeContents &volume,
                                              const std::string &folder, unsigned threads);

// Scans the mount folder of `record` and gives every entry the CNID, Finder flags and
// creation date that the record holds for its path.
volume::SourceEntry scanMountFolder(const DeviceRecord &record);

// The CNIDs of the files in `root` (a scan of the record's folder) that are still exactly as
// attach wrote them: same inode, status never changed since.
std::set<uint32_t> unchangedFiles(const volume::SourceEntry &root, const DeviceRecord &record);

} // namespace diskimage::mount
