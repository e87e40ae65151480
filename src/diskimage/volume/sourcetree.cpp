#include "diskimage/volume/sourcetree.h"

#include "diskimage/io/error.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace diskimage::volume {

namespace {

SourceEntry scanEntry(const std::string &path, std::string name) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    throwErrno("cannot read " + path);
  SourceEntry entry;
  entry.name = std::move(name);
  entry.path = path;
  entry.mode = st.st_mode & 07777;
  entry.modified = st.st_mtime;
  entry.accessed = st.st_atime;
  entry.changed = st.st_ctime;
  if (S_ISLNK(st.st_mode)) {
    entry.kind = SourceEntry::Kind::Symlink;
    std::string target(size_t(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0)
      throwErrno("cannot read " + path);
    target.resize(size_t(n));
    entry.linkTarget = target;
    entry.size = target.size();
    entry.mode = 0755;
  } else if (S_ISREG(st.st_mode)) {
    entry.kind = SourceEntry::Kind::File;
    entry.size = uint64_t(st.st_size);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      throwErrno("cannot read " + path);
    ::close(fd);
  } else if (S_ISDIR(st.st_mode)) {
    entry.kind = SourceEntry::Kind::Folder;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir)
      throwErrno("cannot read " + path);
    std::vector<std::string> names;
    while (const dirent *d = ::readdir(dir.get())) {
      const std::string child = d->d_name;
      if (child != "." && child != "..")
        names.push_back(child);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &child : names)
      entry.children.push_back(scanEntry(path + "/" + child, child));
  } else {
    throw Error("cannot put " + path + " on a volume: not a file, folder or link");
  }
  return entry;
}

} // namespace

SourceEntry scanFolder(const std::string &folder) {
  SourceEntry root = scanEntry(folder, "");
  if (root.kind != SourceEntry::Kind::Folder)
    throw Error(folder + " is not a folder");
  return root;
}

uint32_t hfsDate(int64_t unixSeconds) {
  const int64_t t = unixSeconds + int64_t(kSecondsFrom1904To1970);
  return uint32_t(std::clamp<int64_t>(t, 0, 0xFFFFFFFF));
}

uint32_t assignIds(SourceEntry &root, uint32_t nextCnid) {
  std::set<uint32_t> taken;
  std::vector<SourceEntry *> entries;
  std::vector<SourceEntry *> pending{&root};
  while (!pending.empty()) {
    SourceEntry *e = pending.back();
    pending.pop_back();
    if (e != &root) {
      if (e->cnid < kFirstUserId || !taken.insert(e->cnid).second)
        e->cnid = 0;
      entries.push_back(e);
    }
    for (SourceEntry &child : e->children)
      pending.push_back(&child);
  }
  root.cnid = kRootFolderId;
  uint32_t next = std::max(nextCnid, kFirstUserId);
  if (!taken.empty())
    next = std::max(next, *taken.rbegin() + 1);
  const uint32_t now = hfsDate(std::time(nullptr));
  entries.push_back(&root);
  for (SourceEntry *e : entries) {
    if (e->cnid == 0)
      e->cnid = next++;
    if (e->createDate == 0)
      e->createDate = e->modified ? hfsDate(e->modified) : now;
  }
  return next;
}

void copyFileContents(const SourceEntry &entry, BlockDevice &device, uint64_t offset) {
  const int fd = ::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throwErrno("cannot read " + entry.path);
  uint64_t copied = 0;
  struct stat st {};
  try {
    copied = device.copyFromFile(offset, fd, 0, entry.size);
  } catch (const Error &error) {
    ::close(fd);
    throw Error("cannot copy " + entry.path + ": " + error.what());
  }
  const bool sameSize = ::fstat(fd, &st) == 0 && uint64_t(st.st_size) == entry.size;
  ::close(fd);
  if (copied != entry.size || !sameSize)
    throw Error(entry.path + " changed while it was copied");
}

} // namespace diskimage::volume
