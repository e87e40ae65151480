#include "imagefiles.h"

#include "diskimage/io/bytesink.h"
#include "diskimage/io/error.h"
#include "diskimage/io/outputfile.h"
#include "diskimage/udif/imagewriter.h"

using diskimage::Error;

namespace hdiutil {

std::unique_ptr<diskimage::udif::ImageReader> openImageFile(const std::string &path) {
  try {
    return diskimage::udif::openImage(path);
  } catch (const Error &error) {
    throw Error(path + ": " + error.what());
  }
}

void checkWritable(const OutputOptions &options) {
  if (!canWrite(*options.format))
    throw Error(std::string("this host's image tool cannot write ") + options.format->code + " (" +
                options.format->description + ") images");
  if (!options.encryption.empty())
    throw Error("this host's image tool cannot write encrypted images");
}

void writeImageFile(const diskimage::BlockDevice &volume, const std::string &path,
                    const OutputOptions &options, const std::function<void(uint32_t crc)> &check) {
  checkWritable(options);
  diskimage::OutputFile output(path);
  diskimage::DeviceSink sink(output.device());
  diskimage::udif::WriteOptions write;
  write.chunkType = options.format->chunkType;
  write.flat = options.format->flat;
  write.level = options.level;
  const uint32_t crc = diskimage::udif::writeImage(volume, sink, write);
  if (check)
    check(crc);
  output.commit();
}

const diskimage::udif::ImageFormat &formatNamed(const std::string &code) {
  if (const auto *format = diskimage::udif::findImageFormat(code))
    return *format;
  throw Error("invalid image format " + code);
}

std::string imagePath(const std::string &path) {
  const std::string suffix = ".dmg";
  if (path.size() >= suffix.size() &&
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
    return path;
  return path + suffix;
}

} // namespace hdiutil
