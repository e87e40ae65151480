#pragma once

#include "diskimage/binary/unicode.h"
#include "diskimage/mount/processstamp.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The registry of attached disk images, shared by the tool stand-ins (hdiutil, SetFile,
// osascript). An attached image is a real folder under volumesDir(); its record keeps what a
// plain folder cannot: the image it came from, the volume's creation date, and per entry its
// catalog node id (CNID) and Finder flags, which detach writes back into the image.
//
// Every access goes through a DeviceRegistry object, which holds an exclusive file lock for its
// whole lifetime, so read-modify-write sequences are safe across processes:
//
//   diskimage::mount::DeviceRegistry registry;                 // blocks until locked
//   auto hit = registry.containing("/…/Volumes/My App/.background/bg.png");
//   if (!hit) …                                               // not on an attached volume
//   uint32_t cnid = hit->record.cnidFor(hit->relativePath);    // get or allocate
//   hit->record.setFinderFlags("", 0x0400);                    // root folder: custom icon
//   registry.save(hit->record);                                // nothing is stored before this
//
// A device goes attaching → attached → detaching → detached, each step stored before it is
// taken: a record names the process that attaches or detaches it, so what a killed process
// left is recognised (clearStale) and a detached record's folder is only ever removed, never
// written back again.
//
// Keep one DeviceRegistry per process at a time (a second one in the same process waits for
// the first forever). Errors throw diskimage::Error.
namespace diskimage::mount {

// What the registry knows about one entry of a mounted volume.
struct EntryInfo {
  uint32_t cnid = 0;
  uint16_t finderFlags = 0; // kHasCustomIcon 0x0400, kIsInvisible 0x4000, …
  uint32_t createDate = 0;  // HFS+ date: seconds since 1904-01-01 00:00 GMT
  // A file as attach left it (inode, status change time in ns; 0 when not known): one that
  // still has both at detach holds the bytes its blocks in the image hold.
  uint64_t inode = 0;
  uint64_t changeNs = 0;
};

enum class DeviceState {
  Attaching, // its folder is being filled by `owner`
  Attached,
  Detaching, // `owner` writes its folder back into the image
  Detached,  // written back (or dropped): only its folder and the record remain to remove
};

struct DeviceRecord {
  std::string device;            // "/dev/disk" + number
  std::string imagePath;         // absolute path of the image file
  std::string mountPoint;        // absolute path, "…/Volumes/" + name (or "name 1", …)
  std::string volumeName;        // the volume's name as stored in the image
  uint32_t volumeCreateDate = 0; // the volume header's createDate (local time, since 1904)
  uint32_t nextCnid = 16;        // next unused CNID of the volume
  unicode::NameForm names = unicode::NameForm::decomposed; // how its file system keeps names
  bool readOnly = false;
  DeviceState state = DeviceState::Attached;
  ProcessStamp owner; // the process attaching or detaching it
  // Key: the entry's path relative to the mount point ("" is the root folder, "a/b.txt").
  std::map<std::string, EntryInfo> entries;

  // `path`'s location inside the mount point ("" for the mount point itself), or none.
  std::optional<std::string> relativePath(const std::string &path) const;
  // The entry's CNID; an entry without one gets nextCnid (and now as its creation date).
  uint32_t cnidFor(const std::string &relativePath);
  uint16_t finderFlags(const std::string &relativePath) const;
  void setFinderFlags(const std::string &relativePath, uint16_t flags);
};

struct RegistryHit {
  DeviceRecord record;
  std::string relativePath;
};

class DeviceRegistry {
public:
  DeviceRegistry();
  ~DeviceRegistry();
  DeviceRegistry(const DeviceRegistry &) = delete;
  DeviceRegistry &operator=(const DeviceRegistry &) = delete;

  // The attached devices.
  std::vector<DeviceRecord> list() const;
  // Every readable record, whatever its state; a damaged record is skipped.
  std::vector<DeviceRecord> records() const;
  // The record of `device` in any state; throws for a damaged one.
  std::optional<DeviceRecord> find(const std::string &device) const;
  // The attached volume whose mount point holds `path`, the mount point itself included.
  std::optional<RegistryHit> containing(const std::string &path) const;

  // Gives `record` a free device and a new, empty mount folder for its volume name (taken
  // names get " 1", " 2", …), stores it and returns it.
  DeviceRecord add(DeviceRecord record);
  void save(const DeviceRecord &record);
  // Removes the record only (removeMountFolder() first when its folder is to go too).
  void remove(const std::string &device);
  // Clears what processes that died left behind: an attach that never finished loses its
  // folder and record, a detach that never finished leaves the device attached, and a
  // detached device's folder and record are removed. Failures are left for a later call.
  // Returns the records it removed.
  std::vector<DeviceRecord> clearStale();

private:
  std::string recordPath(const std::string &device) const;
  std::string mDir;
  int mLockFd = -1;
};

// Removes the mount folder of `record` with everything in it; only a folder directly in the
// volumes folder is touched. The folder is moved out of the volumes folder at once and its
// files are deleted in the background. Throws when it can be neither moved nor removed whole.
void removeMountFolder(const DeviceRecord &record);

} // namespace diskimage::mount
