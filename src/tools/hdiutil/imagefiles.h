#pragma once

#include "diskimage/encrypted/secretbytes.h"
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
  // The passphrase read with -stdinpass; needed for encryption.
  const diskimage::encrypted::SecretBytes *passphrase = nullptr;
};

// Opens an existing image; an encrypted one only with its `passphrase`. Throws
// diskimage::Error when it is not a usable image or the passphrase does not open it.
std::unique_ptr<diskimage::udif::ImageReader>
openImageFile(const std::string &path,
              const diskimage::encrypted::SecretBytes *passphrase = nullptr);

// Checks the checksums of the image at `path` (ImageReader::verify(), or its data fork's alone
// with `dataForkOnly`); the Error names the image.
void verifyImageFile(const diskimage::udif::ImageReader &image, const std::string &path,
                     bool dataForkOnly = false);

// Whether `path` is an encrypted image (its header is checked, no passphrase needed).
bool isEncryptedImageFile(const std::string &path);

// -stdinpass: the passphrase on standard input, which must not be empty.
diskimage::encrypted::SecretBytes readStdinPassphrase();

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
