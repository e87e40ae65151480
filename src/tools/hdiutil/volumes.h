#pragma once

#include "diskimage/binary/unicode.h"
#include "diskimage/hfsplus/volumewriter.h"
#include "diskimage/io/blockdevice.h"
#include "diskimage/volume/sourcetree.h"

#include <memory>

// The two file systems an image's volume can hold, for the verbs that read or write one.
namespace hdiutil {

enum class FileSystem { hfsPlus, apfs };

// The file system of the volume at `offset` of `image` (HFS+ unless it is an APFS container).
FileSystem fileSystemAt(const diskimage::BlockDevice &image, uint64_t offset);

// A reader for the volume at `offset` of `image`; throws diskimage::Error for a damaged one.
std::unique_ptr<diskimage::volume::VolumeContents> openVolume(const diskimage::BlockDevice &image,
                                                              uint64_t offset);

// Writes `root` as a new volume of `fs` (HFS+ takes all of `options`, APFS its name, size,
// creation date, next id and reserve) and returns its next unused id.
uint32_t writeVolume(FileSystem fs, diskimage::volume::SourceEntry &root,
                     const diskimage::hfsplus::VolumeOptions &options,
                     diskimage::BlockDevice &device);

// The content hint hdiutil prints beside the mounted volume.
const char *contentHint(FileSystem fs);

// How `fs` keeps names: HFS+ decomposes them, APFS keeps them as created.
diskimage::unicode::NameForm nameForm(FileSystem fs);

} // namespace hdiutil
