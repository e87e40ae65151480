#pragma once

#include "diskimage/hfsplus/volumewriter.h"
#include "diskimage/io/blockdevice.h"
#include "diskimage/volume/sourcetree.h"

#include <cstdint>
#include <set>

// Writing a mounted volume back into its read/write image where the image is, instead of as a
// new image beside it.
namespace diskimage::mount {

// Writes `root` over the HFS+ volume in the first `volumeSize` bytes of the read/write image
// `image` (its data fork; the trailer follows). The files whose CNIDs are in `unchanged` keep
// their blocks unread; the rest goes where the old volume has nothing (hfsplus::updateVolume).
// Before the first write the trailer turns to one without checksums, and it gets them back
// after the last, so after every single write the image is a valid one that holds a
// consistent volume, the old or the new, and a later update finishes the change.
//
// Returns false, with nothing written, when the image cannot be updated this way: its volume
// or trailer is not laid out as this tool writes them, the old volume cannot be read, or the
// changes do not fit beside it; the caller then writes a new image. An error while writing is
// thrown once the checksummed trailer is made again.
bool updateImageInPlace(BlockDevice &image, uint64_t volumeSize, volume::SourceEntry &root,
                        const hfsplus::VolumeOptions &options, const std::set<uint32_t> &unchanged);

} // namespace diskimage::mount
