#include "verbs.h"
#include "volumes.h"

#include "common/cli.h"
#include "diskimage/hfsplus/volumewriter.h"
#include "diskimage/io/error.h"
#include "diskimage/io/outputfile.h"
#include "diskimage/mount/deviceregistry.h"
#include "diskimage/mount/volumefolder.h"
#include "diskimage/udif/imagereader.h"
#include "diskimage/udif/imagewriter.h"

#include <cstdio>
#include <filesystem>

using diskimage::Error;
namespace mount = diskimage::mount;

namespace hdiutil {

namespace {

// Writes the mount folder back into its read/write image, which is replaced only when the new
// one is complete: on any failure the image, the folder and the record stay as they were.
void writeBack(const mount::DeviceRecord &record) {
  const auto image = diskimage::udif::openImage(record.imagePath);
  const uint64_t volumeSize = image->size();
  const FileSystem fs = fileSystemAt(*image, 0);
  diskimage::hfsplus::SourceEntry root = mount::scanMountFolder(record);
  diskimage::hfsplus::VolumeOptions options;
  options.volumeName = record.volumeName;
  options.size = volumeSize;
  options.createDate = record.volumeCreateDate;
  options.nextCnid = record.nextCnid;
  options.reserveBytes = 0;
  diskimage::OutputFile file(record.imagePath);
  file.device().resize(volumeSize / 4096 * 4096);
  writeVolume(fs, root, options, file.device());
  diskimage::udif::appendFlatTrailer(file.device(), volumeSize / 4096 * 4096);
  file.commit();
}

} // namespace

int detach(const std::vector<std::string> &args) {
  const tools::ParsedArgs parsed = tools::parseArgs(args, {{"-force", false}, {"-quiet", false}});
  if (parsed.positional.size() != 1)
    throw tools::UsageError(parsed.positional.empty() ? "no device given"
                                                      : "more than one device given");
  std::string device = parsed.positional[0];
  mount::DeviceRegistry registry;
  std::optional<mount::DeviceRecord> record;
  if (device.rfind("/dev/disk", 0) == 0) {
    record = registry.find(device);
  } else if (auto hit = registry.containing(device); hit && hit->relativePath.empty()) {
    record = hit->record; // a mount point names its device too
  }
  if (!record)
    throw Error(device + ": No such file or directory");
  if (!record->readOnly)
    writeBack(*record);
  std::error_code ec;
  std::filesystem::remove_all(record->mountPoint, ec);
  if (ec)
    throw Error("cannot remove " + record->mountPoint + ": " + ec.message());
  registry.remove(record->device);
  if (!parsed.has("-quiet"))
    std::printf("\"%s\" ejected.\n", record->device.substr(5).c_str());
  return 0;
}

} // namespace hdiutil
