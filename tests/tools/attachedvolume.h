#pragma once

#include "diskimage/mount/deviceregistry.h"

#include <filesystem>
#include <string>

// A volume registered as attached, with its mount folder; detached again at the end.
class AttachedVolume {
public:
  static constexpr std::uint32_t kRootCreated = 3'850'000'000u;

  explicit AttachedVolume(const std::string &name, diskimage::unicode::NameForm names =
                                                       diskimage::unicode::NameForm::decomposed) {
    diskimage::mount::DeviceRecord record;
    record.imagePath = "/tmp/velmora-test.dmg";
    record.volumeName = name;
    record.names = names;
    // The header's date is local time, the root folder's GMT: here 9 hours apart.
    record.volumeCreateDate = kRootCreated + 9 * 3600;
    record.entries[""] = {2, 0, kRootCreated};
    record.nextCnid = 30;
    diskimage::mount::DeviceRegistry registry;
    mRecord = registry.add(record);
  }
  ~AttachedVolume() {
    std::filesystem::remove_all(mRecord.mountPoint);
    diskimage::mount::DeviceRegistry registry;
    registry.remove(mRecord.device);
  }
  AttachedVolume(const AttachedVolume &) = delete;
  AttachedVolume &operator=(const AttachedVolume &) = delete;

  const std::string &mountPoint() const { return mRecord.mountPoint; }
  std::string path(const std::string &relative) const {
    return mRecord.mountPoint + "/" + relative;
  }
  // The record as the registry holds it now.
  diskimage::mount::DeviceRecord record() const {
    diskimage::mount::DeviceRegistry registry;
    return *registry.find(mRecord.device);
  }

private:
  diskimage::mount::DeviceRecord mRecord;
};
