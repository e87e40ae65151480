#include "diskimage/volume/sourcetree.h"

#include "diskimage/io/error.h"
#include "diskimage/io/parallel.h"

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

// The entry `at` of the folder open as `dir` (AT_FDCWD and a full path for the top), which is
// at `path`: calls relative to the folder spare the system a walk down the whole path. A
// folder's entries are read by readFolder().
SourceEntry readEntry(int dir, const char *at, const std::string &path, std::string name) {
  struct stat st {};
  if (::fstatat(dir, at, &st, AT_SYMLINK_NOFOLLOW) != 0)
    throwErrno("cannot read " + path);
  SourceEntry entry;
  entry.name = std::move(name);
  entry.path = path;
  entry.mode = st.st_mode & 07777;
  entry.modified = st.st_mtime;
  entry.accessed = st.st_atime;
  entry.changed = st.st_ctime;
  entry.inode = uint64_t(st.st_ino);
  entry.changedNs = uint64_t(st.st_ctim.tv_sec) * 1'000'000'000u + uint64_t(st.st_ctim.tv_nsec);
  if (S_ISLNK(st.st_mode)) {
    entry.kind = SourceEntry::Kind::Symlink;
    std::string target(size_t(st.st_size) + 1, '\0');
    const ssize_t n = ::readlinkat(dir, at, target.data(), target.size());
    if (n < 0)
      throwErrno("cannot read " + path);
    target.resize(size_t(n));
    entry.linkTarget = target;
    entry.size = target.size();
    entry.mode = 0755;
  } else if (S_ISREG(st.st_mode)) {
    entry.kind = SourceEntry::Kind::File;
    entry.size = uint64_t(st.st_size);
    const int fd = ::openat(dir, at, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      throwErrno("cannot read " + path);
    ::close(fd);
  } else if (S_ISDIR(st.st_mode)) {
    entry.kind = SourceEntry::Kind::Folder;
  } else {
    throw Error("cannot put " + path + " on a volume: not a file, folder or link");
  }
  return entry;
}

// Reads the entries of `folder`, in name order.
void readFolder(SourceEntry &folder) {
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.path.c_str()), ::closedir);
  if (!dir)
    throwErrno("cannot read " + folder.path);
  std::vector<std::string> names;
  while (const dirent *d = ::readdir(dir.get())) {
    const std::string child = d->d_name;
    if (child != "." && child != "..")
      names.push_back(child);
  }
  std::sort(names.begin(), names.end());
  folder.children.reserve(names.size());
  for (const std::string &child : names)
    folder.children.push_back(
        readEntry(::dirfd(dir.get()), child.c_str(), folder.path + "/" + child, child));
}

} // namespace

SourceEntry scanFolder(const std::string &folder) {
  SourceEntry root = readEntry(AT_FDCWD, folder.c_str(), folder, "");
  if (root.kind != SourceEntry::Kind::Folder)
    throw Error(folder + " is not a folder");
  // A level of the tree at a time, its folders on all cores.
  for (std::vector<SourceEntry *> level{&root}; !level.empty();) {
    forEachInParallel(level.size(), 0, [&](size_t i) { readFolder(*level[i]); });
    std::vector<SourceEntry *> next;
    for (SourceEntry *parent : level)
      for (SourceEntry &child : parent->children)
        if (child.kind == SourceEntry::Kind::Folder)
          next.push_back(&child);
    level = std::move(next);
  }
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

} // namespace diskimage::volume
