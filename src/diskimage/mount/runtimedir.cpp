#include "diskimage/mount/runtimedir.h"

#include "diskimage/io/error.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace diskimage::mount {

namespace {

// Creates `path` with mode 0700 when missing; refuses a folder of another user or a non-folder.
std::string ensurePrivateDir(const std::string &path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throwErrno("cannot create " + path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    throwErrno("cannot use " + path);
  if (!S_ISDIR(st.st_mode))
    throw Error(path + " is not a folder");
  if (st.st_uid != ::getuid())
    throw Error(path + " belongs to another user");
  return path;
}

std::string volumesBase() {
  std::string base;
  if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
    base = cache;
  else if (const char *home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.cache";
  else
    return ensurePrivateDir("/var/tmp/velmora-" + std::to_string(::getuid()));
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
    throwErrno("cannot create " + base);
  return ensurePrivateDir(base + "/velmora");
}

} // namespace

std::string runtimeDir() {
  const char *xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg)
    return ensurePrivateDir(std::string(xdg) + "/velmora");
  return ensurePrivateDir("/tmp/velmora-" + std::to_string(::getuid()));
}

std::string volumesDir() {
  return ensurePrivateDir(volumesBase() + "/Volumes");
}

std::string removingDir() {
  return ensurePrivateDir(volumesBase() + "/.removing");
}

std::string devicesDir() {
  return ensurePrivateDir(runtimeDir() + "/devices");
}

} // namespace diskimage::mount
