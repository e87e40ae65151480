#include "diskimage/mount/volumefolder.h"

#include "diskimage/io/error.h"
#include "diskimage/io/folderspread.h"
#include "diskimage/io/parallel.h"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// A file to make and fill once the walk has made the folders.
struct FileJob {
  const SourceEntry *entry;
  std::string path;
  EntryInfo *info; // gets the file's stamp once it is complete
};

// A folder made by the walk, which gets its mode and times once everything in it exists.
struct FolderJob {
  const SourceEntry *entry;
  std::string path;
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
  const int fd = ::open(job.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    throwErrno("cannot create " + job.path);
  try {
    volume.copyFile(job.entry->cnid, fd);
  } catch (const Error &error) {
    ::close(fd);
    throw Error("cannot write " + job.path + ": " + error.what());
  }
  ::close(fd);
  setMode(job.path, *job.entry);
  setTimes(job.path, *job.entry);
  stamp(job.path, *job.info);
}

// Makes the folders and links and lists the files; each folder is listed after its entries.
void unpack(const SourceEntry &folder, const std::string &dir, const std::string &rel,
            std::map<std::string, EntryInfo> &out, std::vector<FileJob> &files,
            std::vector<FolderJob> &folders) {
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
      unpack(e, path, key, out, files, folders);
      folders.push_back({&e, path});
      break;
    case Kind::File:
      files.push_back({&e, path, &info});
      break;
    case Kind::Symlink:
      if (::symlink(e.linkTarget.c_str(), path.c_str()) != 0)
        throwErrno("cannot create " + path);
      setTimes(path, e);
      break;
    }
  }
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
    if (child.inode == it->second.inode && child.changedNs == it->second.changeNs)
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
  std::vector<FolderJob> folders;
  unpack(root, folder, "", entries, files, folders);
  spreadOverFolders(files, [](const FileJob &job) -> const std::string & { return job.path; });
  forEachInParallel(files.size(), threads, [&](size_t i) { copyOut(volume, files[i]); });
  for (const FolderJob &job : folders) {
    setMode(job.path, *job.entry);
    setTimes(job.path, *job.entry);
  }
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
