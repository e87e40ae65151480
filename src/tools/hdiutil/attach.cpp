#include "imagefiles.h"
#include "verbs.h"
#include "volumes.h"

#include "common/cli.h"
#include "diskimage/io/error.h"
#include "diskimage/mount/deviceregistry.h"
#include "diskimage/mount/volumefolder.h"

#include <cstdio>
#include <filesystem>

using diskimage::Error;
namespace mount = diskimage::mount;

namespace hdiutil {

namespace {

// hdiutil's attach line: device, content hint and mount point, tab-separated and padded.
void printAttached(const mount::DeviceRecord &record, FileSystem fs) {
  std::printf("%-20s\t%-32s\t%s\n", record.device.c_str(), contentHint(fs),
              record.mountPoint.c_str());
}

} // namespace

int attach(const std::vector<std::string> &args) {
  const tools::ParsedArgs parsed = tools::parseArgs(args, {{"-readwrite", false},
                                                           {"-readonly", false},
                                                           {"-noverify", false},
                                                           {"-verify", false},
                                                           {"-noautoopen", false},
                                                           {"-autoopen", false},
                                                           {"-nobrowse", false},
                                                           {"-stdinpass", false},
                                                           {"-quiet", false}});
  if (parsed.positional.size() != 1)
    throw tools::UsageError(parsed.positional.empty() ? "no image given"
                                                      : "more than one image given");
  std::error_code ec;
  const std::string image = std::filesystem::canonical(parsed.positional[0], ec).string();
  if (ec)
    throw Error(parsed.positional[0] + ": No such file or directory");

  diskimage::encrypted::SecretBytes passphrase;
  if (parsed.has("-stdinpass"))
    passphrase = readStdinPassphrase();
  const auto reader = openImageFile(image, parsed.has("-stdinpass") ? &passphrase : nullptr);
  passphrase.clear();
  if (!parsed.has("-noverify"))
    verifyImageFile(*reader, image);
  const FileSystem fs = fileSystemAt(*reader, reader->volumeOffset());
  const auto volume = openVolume(*reader, reader->volumeOffset());
  // Detach writes a read/write volume back as a plain image, so an encrypted one stays read-only.
  const bool encrypted = isEncryptedImageFile(image);
  if (parsed.has("-readwrite") && encrypted)
    throw Error(image + " is encrypted; encrypted images attach read-only");
  const bool readOnly = parsed.has("-readonly") || !reader->isFlat() || encrypted;
  if (parsed.has("-readwrite") && readOnly)
    throw Error(image + " is a read-only image; convert it to UDRW to change it");
  if (!readOnly && volume->info().name.empty())
    throw Error(image + ": the volume has no name, so it could not be written back; attach it "
                        "read-only");

  mount::DeviceRecord record;
  {
    mount::DeviceRegistry registry;
    registry.clearStale();
    for (const mount::DeviceRecord &other : registry.records())
      if (other.imagePath == image && other.state != mount::DeviceState::Detached)
        throw Error(image + " is already attached as " + other.device);
    record.imagePath = image;
    record.volumeName = volume->info().name;
    record.volumeCreateDate = volume->info().createDate;
    record.nextCnid = volume->info().nextCnid;
    record.names = nameForm(fs);
    record.readOnly = readOnly;
    record.state = mount::DeviceState::Attaching;
    record.owner = mount::ProcessStamp::current();
    record = registry.add(record);
  }
  // The volume is unpacked without the registry lock, so other builds are not held up. Until
  // it is marked attached, the record names this process, so a kill leaves nothing that the
  // next attach or detach does not clear.
  try {
    // A plain read/write image is read straight from its file, which any number of threads
    // may do at once; an expanding or decrypting reader serves one.
    const bool direct = reader->isFlat() && !encrypted;
    const auto entries = mount::unpackVolume(*volume, record.mountPoint, direct ? 0 : 1);
    record.entries = entries;
    for (const auto &[path, info] : entries)
      record.nextCnid = std::max(record.nextCnid, info.cnid + 1);
    record.state = mount::DeviceState::Attached;
    record.owner = {};
    mount::DeviceRegistry registry;
    registry.save(record);
  } catch (...) {
    mount::DeviceRegistry registry;
    try {
      mount::removeMountFolder(record);
      registry.remove(record.device);
    } catch (const Error &) {
      // clearStale() finds it once this process is gone.
    }
    throw;
  }
  if (!parsed.has("-quiet"))
    printAttached(record, fs);
  return 0;
}

} // namespace hdiutil
