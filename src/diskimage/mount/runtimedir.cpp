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

} // namespace

std::string runtimeDir() {
  const char *xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg)
    return ensurePrivateDir(std::string(xdg) + "/velmora");
  return ensurePrivateDir("/tmp/velmora-" + std::to_string(::getuid()));
}

std::string volumesDir() {
  return ensurePrivateDir(runtimeDir() + "/Volumes");
}

std::string devicesDir() {
  return ensurePrivateDir(runtimeDir() + "/devices");
}

} // namespace diskimage::mount
