#pragma once

#include "diskimage/io/blockdevice.h"
#include "diskimage/udif/imageformat.h"
#include "diskimage/udif/imagereader.h"

#include <functional>
#include <memory>
#include <string>

// Opening and writing image files for the verbs. An encrypted container is opened and written
// here, and nowhere else.
namespace hdiutil {

// Options that decide how an output image is stored.
struct OutputOptions {
  const diskimage::udif::ImageFormat *format = nullptr;
  int level = -1;         // -imagekey zlib-level=N
  std::string encryption; // "-encryption" value; empty for none
};

// Opens an existing image; throws diskimage::Error when it is not a usable image.
std::unique_ptr<diskimage::udif::ImageReader> openImageFile(const std::string &path);

// Writes `volume` as a new image at `path`, complete or not at all. `check`, given the CRC32
// of the bytes read from `volume`, may throw to drop the output before it appears.
void writeImageFile(const diskimage::BlockDevice &volume, const std::string &path,
                    const OutputOptions &options,
                    const std::function<void(uint32_t crc)> &check = {});

// Checks that this host can write the options' format and encryption; throws
// diskimage::Error naming what it cannot do.
void checkWritable(const OutputOptions &options);

// The format for a -format value; throws diskimage::Error for an unknown code.
const diskimage::udif::ImageFormat &formatNamed(const std::string &code);

// hdiutil's habit: an image path without ".dmg" gets it appended.
std::string imagePath(const std::string &path);

} // namespace hdiutil
