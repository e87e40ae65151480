#pragma once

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
// Keep one DeviceRegistry per process at a time (a second one in the same process waits for
// the first forever). Errors throw diskimage::Error.
namespace diskimage::mount {

// What the registry knows about one entry of a mounted volume.
struct EntryInfo {
  uint32_t cnid = 0;
  uint16_t finderFlags = 0; // kHasCustomIcon 0x0400, kIsInvisible 0x4000, …
  uint32_t createDate = 0;  // HFS+ date: seconds since 1904-01-01 00:00 GMT
};

struct DeviceRecord {
  std::string device;            // "/dev/disk" + number
  std::string imagePath;         // absolute path of the image file
  std::string mountPoint;        // absolute path, "…/Volumes/" + name (or "name 1", …)
  std::string volumeName;        // the volume's name as stored in the image
  uint32_t volumeCreateDate = 0; // the volume header's createDate (local time, since 1904)
  uint32_t nextCnid = 16;        // next unused CNID of the volume
  bool readOnly = false;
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

  std::vector<DeviceRecord> list() const;
  std::optional<DeviceRecord> find(const std::string &device) const;
  // The attached volume whose mount point holds `path`, the mount point itself included.
  std::optional<RegistryHit> containing(const std::string &path) const;

  // Gives `record` a free device and a new, empty mount folder for its volume name (taken
  // names get " 1", " 2", …), stores it and returns it.
  DeviceRecord add(DeviceRecord record);
  void save(const DeviceRecord &record);
  void remove(const std::string &device);

private:
  std::string recordPath(const std::string &device) const;
  std::string mDir;
  int mLockFd = -1;
};

} // namespace diskimage::mount
