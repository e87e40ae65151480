#include "verbs.h"
#include "volumes.h"

#include "common/cli.h"
#include "diskimage/hfsplus/format.h"
#include "diskimage/hfsplus/volumewriter.h"
#include "diskimage/io/error.h"
#include "diskimage/io/outputfile.h"
#include "diskimage/mount/deviceregistry.h"
#include "diskimage/mount/imageupdate.h"
#include "diskimage/mount/volumefolder.h"
#include "diskimage/udif/imagereader.h"
#include "diskimage/udif/imagewriter.h"

#include <cstdio>
#include <filesystem>

using diskimage::Error;
namespace mount = diskimage::mount;

namespace hdiutil {

namespace {

diskimage::hfsplus::VolumeOptions writeBackOptions(const mount::DeviceRecord &record,
                                                   uint64_t volumeSize) {
  diskimage::hfsplus::VolumeOptions options;
  options.volumeName = record.volumeName;
  options.size = volumeSize;
  options.createDate = record.volumeCreateDate;
  options.nextCnid = record.nextCnid;
  options.reserveBytes = 0;
  return options;
}

// Updates the image where it is (mount::updateImageInPlace); false, with the image untouched,
// when it cannot be done that way.
bool updateInPlace(const mount::DeviceRecord &record, diskimage::volume::SourceEntry &root) {
  uint64_t volumeSize = 0;
  {
    const auto reader = diskimage::udif::openImage(record.imagePath);
    if (!reader->isFlat() || reader->volumeOffset() != 0)
      return false;
    volumeSize = reader->size() / diskimage::hfsplus::kBlockSize * diskimage::hfsplus::kBlockSize;
  }
  const auto file = diskimage::FileDevice::openReadWrite(record.imagePath);
  return mount::updateImageInPlace(*file, volumeSize, root, writeBackOptions(record, volumeSize),
                                   mount::unchangedFiles(root, record));
}

// Writes the mount folder back into its read/write image: an HFS+ volume in place when it
// can, else as a new image that replaces the old one only when complete.
void writeBack(const mount::DeviceRecord &record) {
  diskimage::OutputFile::removeStalePartials(record.imagePath); // of a write-back killed before
  uint64_t volumeSize = 0;
  FileSystem fs = FileSystem::hfsPlus;
  {
    const auto image = diskimage::udif::openImage(record.imagePath);
    volumeSize = image->size();
    fs = fileSystemAt(*image, 0);
  }
  diskimage::volume::SourceEntry root = mount::scanMountFolder(record);
  if (fs == FileSystem::hfsPlus && updateInPlace(record, root))
    return;
  root = mount::scanMountFolder(record);
  diskimage::OutputFile file(record.imagePath);
  file.device().resize(volumeSize / 4096 * 4096);
  writeVolume(fs, root, writeBackOptions(record, volumeSize), file.device());
  diskimage::udif::appendFlatTrailer(file.device(), volumeSize / 4096 * 4096);
  file.commit();
}

bool names(const mount::DeviceRecord &record, const std::string &device) {
  if (device.rfind("/dev/disk", 0) == 0)
    return record.device == device;
  const auto rel = record.relativePath(device); // a mount point names its device too
  return rel && rel->empty();
}

// The record of a device node or of a mount point, in any state.
std::optional<mount::DeviceRecord> lookup(const mount::DeviceRegistry &registry,
                                          const std::string &device) {
  if (device.rfind("/dev/disk", 0) == 0)
    return registry.find(device);
  for (const mount::DeviceRecord &record : registry.records())
    if (names(record, device))
      return record;
  return std::nullopt;
}

void printEjected(const mount::DeviceRecord &record, const tools::ParsedArgs &parsed) {
  if (!parsed.has("-quiet"))
    std::printf("\"%s\" ejected.\n", record.device.substr(5).c_str());
}

void warn(const std::string &message) {
  std::fprintf(stderr, "hdiutil: detach: warning: %s\n", message.c_str());
}

} // namespace

int detach(const std::vector<std::string> &args) {
  const tools::ParsedArgs parsed = tools::parseArgs(args, {{"-force", false}, {"-quiet", false}});
  if (parsed.positional.size() != 1)
    throw tools::UsageError(parsed.positional.empty() ? "no device given"
                                                      : "more than one device given");
  const std::string &device = parsed.positional[0];
  const bool force = parsed.has("-force");
  mount::DeviceRecord record;
  {
    mount::DeviceRegistry registry;
    // A detach that was killed after its write-back is finished here.
    for (const mount::DeviceRecord &cleared : registry.clearStale())
      if (cleared.state == mount::DeviceState::Detached && names(cleared, device)) {
        printEjected(cleared, parsed);
        return 0;
      }
    std::optional<mount::DeviceRecord> found;
    try {
      found = lookup(registry, device);
    } catch (const Error &error) {
      if (!force || device.rfind("/dev/disk", 0) != 0)
        throw;
      registry.remove(device); // a damaged record: nothing in it can be written back
      warn(std::string(error.what()) + "; the record was removed");
      return 0;
    }
    if (!found)
      throw Error(device + ": No such file or directory");
    record = *found;
    // Another process is attaching or detaching it right now.
    if (record.state != mount::DeviceState::Attached && record.owner.alive())
      throw Error(device + ": Resource busy");
    if (record.state == mount::DeviceState::Attached) {
      record.state = mount::DeviceState::Detaching;
      record.owner = mount::ProcessStamp::current();
      registry.save(record);
    }
  }
  // The write-back runs without the registry lock; the record names this process meanwhile.
  std::string unsaved; // why a forced detach could not write the volume back
  if (record.state == mount::DeviceState::Detaching && !record.readOnly) {
    try {
      if (force && !std::filesystem::exists(record.imagePath))
        warn(record.imagePath + " is gone; the contents of " + record.device + " were dropped");
      else
        writeBack(record);
    } catch (const std::exception &error) {
      if (!force) {
        record.state = mount::DeviceState::Attached;
        record.owner = {};
        mount::DeviceRegistry registry;
        registry.save(record);
        throw;
      }
      unsaved = error.what();
    }
  }
  // Marked before anything is removed: a folder that is half gone is never written back.
  {
    record.state = mount::DeviceState::Detached;
    record.owner = mount::ProcessStamp::current();
    mount::DeviceRegistry registry;
    registry.save(record);
  }
  try {
    mount::removeMountFolder(record);
    mount::DeviceRegistry registry;
    registry.remove(record.device);
  } catch (const Error &error) {
    // The image is complete; the next attach or detach removes what is left.
    warn(error.what());
  }
  if (!unsaved.empty())
    throw Error(unsaved + " (" + record.device + " was detached without writing its changes back)");
  printEjected(record, parsed);
  return 0;
}

} // namespace hdiutil
