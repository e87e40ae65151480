#include "diskimage/mount/deviceregistry.h"

#include "diskimage/io/backgroundprocess.h"
#include "diskimage/io/error.h"
#include "diskimage/mount/recordfile.h"
#include "diskimage/mount/runtimedir.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace diskimage::mount {

namespace {

// Starts `rm -rf` on everything in `folder` (what an earlier one did not finish too) in the
// background, and does not wait for it. Removes them here when it cannot be started.
void removeInBackground(const std::string &folder) {
  std::vector<std::string> args = {"/bin/rm", "-rf", "--"};
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(folder, ec))
    args.push_back(entry.path().string());
  if (startInBackground(args) < 0)
    for (size_t i = 3; i < args.size(); ++i)
      fs::remove_all(args[i], ec);
}

constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;

std::string normalized(const std::string &path) {
  fs::path p = fs::path(path).is_absolute() ? fs::path(path) : fs::current_path() / path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

// The path with its folders resolved but its last component kept (an entry may be a link).
std::string resolvedParent(const std::string &path) {
  const fs::path p(normalized(path));
  std::error_code ec;
  const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
  if (ec || p.filename().empty())
    return p.string();
  return (parent / p.filename()).string();
}

std::optional<std::string> relativeTo(const std::string &root, const std::string &path) {
  if (path == root)
    return std::string();
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
      path[root.size()] == '/')
    return path.substr(root.size() + 1);
  return std::nullopt;
}

constexpr int kMaxNamesakes = 1000;

// A volume name as one folder name: "/" is shown as ":" like on a Mac.
std::string folderName(const std::string &volumeName) {
  if (volumeName.find('\0') != std::string::npos)
    throw Error("a volume name holds a NUL character: " + volumeName);
  std::string name = volumeName.empty() ? "untitled" : volumeName;
  for (char &c : name)
    if (c == '/')
      c = ':';
  if (name == "." || name == "..")
    name = "untitled";
  return name;
}

} // namespace

std::optional<std::string> DeviceRecord::relativePath(const std::string &path) const {
  const std::string root = normalized(mountPoint);
  if (auto rel = relativeTo(root, normalized(path)))
    return rel;
  return relativeTo(resolvedParent(root), resolvedParent(path));
}

uint32_t DeviceRecord::cnidFor(const std::string &relativePath) {
  EntryInfo &entry = entries[relativePath];
  if (entry.cnid == 0) {
    entry.cnid = relativePath.empty() ? 2 : nextCnid++;
    entry.createDate = static_cast<uint32_t>(std::time(nullptr)) + kSecondsFrom1904To1970;
  }
  return entry.cnid;
}

uint16_t DeviceRecord::finderFlags(const std::string &relativePath) const {
  auto it = entries.find(relativePath);
  return it == entries.end() ? 0 : it->second.finderFlags;
}

void DeviceRecord::setFinderFlags(const std::string &relativePath, uint16_t flags) {
  cnidFor(relativePath);
  entries[relativePath].finderFlags = flags;
}

DeviceRegistry::DeviceRegistry() : mDir(devicesDir()) {
  const std::string lockPath = mDir + "/.lock";
  mLockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (mLockFd < 0)
    throwErrno("cannot open " + lockPath);
  while (::flock(mLockFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(mLockFd);
      throwErrno("cannot lock " + lockPath);
    }
  }
}

DeviceRegistry::~DeviceRegistry() {
  if (mLockFd >= 0)
    ::close(mLockFd); // releases the lock
}

std::string DeviceRegistry::recordPath(const std::string &device) const {
  const std::string prefix = "/dev/disk";
  if (device.size() <= prefix.size() || device.compare(0, prefix.size(), prefix) != 0 ||
      device.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
    throw Error("no such device: " + device);
  return mDir + "/" + device.substr(5);
}

std::vector<DeviceRecord> DeviceRegistry::records() const {
  std::vector<DeviceRecord> records;
  for (const auto &entry : fs::directory_iterator(mDir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("disk", 0) != 0 || name.find('.') != std::string::npos)
      continue;
    try {
      if (auto record = find("/dev/" + name))
        records.push_back(std::move(*record));
    } catch (const Error &) {
      // A damaged record names no device that can be used; its number stays taken.
    }
  }
  return records;
}

std::vector<DeviceRecord> DeviceRegistry::list() const {
  std::vector<DeviceRecord> attached;
  for (DeviceRecord &record : records())
    if (record.state == DeviceState::Attached)
      attached.push_back(std::move(record));
  return attached;
}

std::optional<DeviceRecord> DeviceRegistry::find(const std::string &device) const {
  const std::string path = recordPath(device);
  if (!fs::exists(path))
    return std::nullopt;
  DeviceRecord record = readRecordFile(path);
  record.device = device;
  return record;
}

std::optional<RegistryHit> DeviceRegistry::containing(const std::string &path) const {
  std::optional<RegistryHit> best;
  for (DeviceRecord &record : list()) {
    auto rel = record.relativePath(path);
    // The deepest mount point wins (a volume folder inside another's is not expected, but
    // the answer stays right if one appears).
    if (rel && (!best || record.mountPoint.size() > best->record.mountPoint.size()))
      best = RegistryHit{std::move(record), *rel};
  }
  return best;
}

DeviceRecord DeviceRegistry::add(DeviceRecord record) {
  for (int n = 2;; ++n) {
    record.device = "/dev/disk" + std::to_string(n);
    if (!fs::exists(recordPath(record.device)))
      break;
  }
  const std::string volumes = volumesDir();
  const std::string base = folderName(record.volumeName);
  record.mountPoint.clear();
  for (int n = 0; record.mountPoint.empty(); ++n) {
    if (n == kMaxNamesakes)
      throw Error("cannot create a mount point for \"" + base +
                  "\": " + std::to_string(kMaxNamesakes) + " volumes of that name are attached");
    const std::string candidate = volumes + "/" + (n == 0 ? base : base + " " + std::to_string(n));
    if (::mkdir(candidate.c_str(), 0755) == 0)
      record.mountPoint = candidate;
    else if (errno != EEXIST)
      throwErrno("cannot create mount point " + candidate);
  }
  try {
    save(record);
  } catch (...) {
    ::rmdir(record.mountPoint.c_str());
    throw;
  }
  return record;
}

void DeviceRegistry::save(const DeviceRecord &record) {
  writeRecordFile(recordPath(record.device), record);
}

std::vector<DeviceRecord> DeviceRegistry::clearStale() {
  std::vector<DeviceRecord> removed;
  for (DeviceRecord &record : records()) {
    if (record.state == DeviceState::Attached || record.owner.alive())
      continue;
    try {
      if (record.state == DeviceState::Detaching) {
        record.state = DeviceState::Attached;
        record.owner = {};
        save(record);
      } else {
        removeMountFolder(record);
        remove(record.device);
        removed.push_back(std::move(record));
      }
    } catch (const Error &) {
      // Left as it is; the next call tries again.
    }
  }
  return removed;
}

void DeviceRegistry::remove(const std::string &device) {
  std::error_code ec;
  fs::remove(recordPath(device), ec);
  if (ec)
    throw Error("cannot remove the record of " + device + ": " + ec.message());
}

void removeMountFolder(const DeviceRecord &record) {
  const fs::path folder(record.mountPoint);
  if (folder.parent_path() != fs::path(volumesDir()) || folder.filename().empty() ||
      folder.filename() == "." || folder.filename() == "..")
    throw Error("the record of " + record.device + " names no mount point of its own");
  // Moved aside at once, so the mount point is free; the files go in the background.
  const std::string removing = removingDir();
  const std::string aside = removing + "/" + fs::path(record.device).filename().string() + "-" +
                            std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
  if (::rename(folder.c_str(), aside.c_str()) == 0) {
    removeInBackground(removing);
    return;
  }
  if (errno == ENOENT)
    return;
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec)
    throw Error("cannot remove " + record.mountPoint + ": " + ec.message());
}

} // namespace diskimage::mount
