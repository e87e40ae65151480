#include "diskimage/mount/imageupdate.h"

#include "diskimage/hfsplus/format.h"
#include "diskimage/hfsplus/volumereader.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/imagewriter.h"

namespace diskimage::mount {

bool updateImageInPlace(BlockDevice &image, uint64_t volumeSize, volume::SourceEntry &root,
                        const hfsplus::VolumeOptions &options,
                        const std::set<uint32_t> &unchanged) {
  hfsplus::ExistingVolume existing;
  try {
    if (!udif::isFlatTrailer(image, volumeSize))
      return false;
    const hfsplus::VolumeReader old(image, 0);
    existing.layout = old.layout();
    if (existing.layout.journaled || !existing.layout.contiguous ||
        old.info().blockSize != hfsplus::kBlockSize)
      return false;
    for (const uint32_t cnid : unchanged)
      if (const auto run = old.fileRun(cnid))
        existing.keptFiles[cnid] = *run;
  } catch (const Error &) {
    return false; // what this update cannot read is written anew
  }
  bool writing = false;
  try {
    if (!hfsplus::updateVolume(root, options, existing, image, [&] {
          writing = true;
          udif::rewriteFlatTrailer(image, volumeSize, false);
        }))
      return false;
    udif::rewriteFlatTrailer(image, volumeSize, true);
  } catch (...) {
    if (writing)
      udif::rewriteFlatTrailer(image, volumeSize, true);
    throw;
  }
  return true;
}

} // namespace diskimage::mount
