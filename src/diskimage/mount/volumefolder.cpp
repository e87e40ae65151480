#include "diskimage/mount/volumefolder.h"

#include "diskimage/io/error.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace diskimage::mount {

namespace {

using volume::SourceEntry;
using Kind = SourceEntry::Kind;

void setTimes(const std::string &path, const SourceEntry &e) {
  const timespec times[2] = {{e.accessed ? e.accessed : e.modified, 0}, {e.modified, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void setMode(const std::string &path, const SourceEntry &e) {
  ::chmod(path.c_str(), mode_t(e.mode | (e.kind == Kind::Folder ? 0700 : 0600)));
}

// A file made (empty) by the walk, whose contents are copied afterwards.
struct FileJob {
  const SourceEntry *entry;
  std::string path;
  EntryInfo *info; // gets the file's stamp once it is complete
};

// The file's inode and status change time, which any later change to it moves.
void stamp(const std::string &path, EntryInfo &info) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return;
  info.inode = uint64_t(st.st_ino);
  info.changeNs = uint64_t(st.st_ctim.tv_sec) * 1'000'000'000u + uint64_t(st.st_ctim.tv_nsec);
}

void copyOut(const volume::VolumeContents &volume, const FileJob &job) {
  const int fd = ::open(job.path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    throwErrno("cannot write " + job.path);
  try {
    volume.copyFile(job.entry->cnid, fd);
  } catch (const Error &error) {
    ::close(fd);
    throw Error("cannot write " + job.path + ": " + error.what());
  }
  ::close(fd);
  // Writing into a file leaves its folder's times alone, so this can follow the walk.
  setMode(job.path, *job.entry);
  setTimes(job.path, *job.entry);
  stamp(job.path, *job.info);
}

// Makes the folders, links and (empty) files; a folder gets its times once its entries exist.
void unpack(const SourceEntry &folder, const std::string &dir, const std::string &rel,
            std::map<std::string, EntryInfo> &out, std::vector<FileJob> &files) {
  for (const SourceEntry &e : folder.children) {
    if (e.name.empty() || e.name == "." || e.name == ".." || e.name.find('\0') != std::string::npos)
      throw Error("damaged volume: an entry has an unusable name");
    const std::string path = dir + "/" + e.name;
    const std::string key = rel.empty() ? e.name : rel + "/" + e.name;
    EntryInfo &info = out[key] = EntryInfo{e.cnid, e.finderFlags, e.createDate};
    switch (e.kind) {
    case Kind::Folder:
      if (::mkdir(path.c_str(), 0700) != 0)
        throwErrno("cannot create " + path);
      unpack(e, path, key, out, files);
      setMode(path, e);
      setTimes(path, e);
      break;
    case Kind::File: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0)
        throwErrno("cannot create " + path);
      ::close(fd);
      files.push_back({&e, path, &info});
      break;
    }
    case Kind::Symlink:
      if (::symlink(e.linkTarget.c_str(), path.c_str()) != 0)
        throwErrno("cannot create " + path);
      setTimes(path, e);
      break;
    }
  }
}

// Copies the files' contents, on `threads` threads when more than one; the first error wins.
void copyAll(const volume::VolumeContents &volume, const std::vector<FileJob> &files,
             unsigned threads) {
  if (threads <= 1) {
    for (const FileJob &job : files)
      copyOut(volume, job);
    return;
  }
  std::atomic<size_t> next = 0;
  std::atomic<bool> failed = false;
  std::exception_ptr error;
  std::mutex errorMutex;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (size_t i; !failed && (i = next++) < files.size();) {
        try {
          copyOut(volume, files[i]);
        } catch (...) {
          const std::lock_guard lock(errorMutex);
          if (!failed.exchange(true))
            error = std::current_exception();
        }
      }
    });
  for (std::thread &worker : workers)
    worker.join();
  if (error)
    std::rethrow_exception(error);
}

uint64_t fileBytes(const SourceEntry &e) {
  uint64_t total = e.kind == Kind::File ? e.size : 0;
  for (const SourceEntry &child : e.children)
    total += fileBytes(child);
  return total;
}

// The files of a sound volume fit in it; the folder's disk must hold them too.
void checkRoom(const volume::VolumeContents &volume, const SourceEntry &root,
               const std::string &folder) {
  const uint64_t needed = fileBytes(root);
  if (needed > volume.info().size)
    throw Error("damaged volume: its files hold more bytes than the volume has");
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0)
    throwErrno("cannot use " + folder);
  const uint64_t free = uint64_t(disk.f_bavail) * disk.f_frsize;
  if (needed > free)
    throw Error("not enough free space to attach: the volume's files need " +
                std::to_string((needed + 999999) / 1000000) + " MB, and " +
                std::to_string(free / 1000000) + " MB are free for " + folder);
}

void applyRecord(SourceEntry &e, const std::string &rel, const DeviceRecord &record) {
  auto it = record.entries.find(rel);
  if (it != record.entries.end()) {
    e.cnid = it->second.cnid;
    e.finderFlags = it->second.finderFlags;
    e.createDate = it->second.createDate;
  }
  for (SourceEntry &child : e.children)
    applyRecord(child, rel.empty() ? child.name : rel + "/" + child.name, record);
}

void collectUnchanged(const SourceEntry &e, const std::string &rel, const DeviceRecord &record,
                      std::set<uint32_t> &out) {
  for (const SourceEntry &child : e.children) {
    const std::string key = rel.empty() ? child.name : rel + "/" + child.name;
    if (child.kind == Kind::Folder) {
      collectUnchanged(child, key, record, out);
      continue;
    }
    const auto it = record.entries.find(key);
    if (child.kind != Kind::File || it == record.entries.end() || it->second.inode == 0 ||
        child.cnid != it->second.cnid)
      continue;
    EntryInfo now;
    stamp(child.path, now);
    if (now.inode == it->second.inode && now.changeNs == it->second.changeNs)
      out.insert(child.cnid);
  }
}

} // namespace

std::map<std::string, EntryInfo> unpackVolume(const volume::VolumeContents &volume,
                                              const std::string &folder, unsigned threads) {
  const SourceEntry root = volume.tree();
  checkRoom(volume, root, folder);
  std::map<std::string, EntryInfo> entries;
  entries[""] = EntryInfo{volume::kRootFolderId, root.finderFlags, root.createDate};
  std::vector<FileJob> files;
  unpack(root, folder, "", entries, files);
  copyAll(volume, files,
          threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads);
  ::chmod(folder.c_str(), mode_t(root.mode | 0700));
  setTimes(folder, root);
  return entries;
}

std::set<uint32_t> unchangedFiles(const volume::SourceEntry &root, const DeviceRecord &record) {
  std::set<uint32_t> out;
  collectUnchanged(root, "", record, out);
  return out;
}

volume::SourceEntry scanMountFolder(const DeviceRecord &record) {
  SourceEntry root = volume::scanFolder(record.mountPoint);
  applyRecord(root, "", record);
  return root;
}

} // namespace diskimage::mount
