#include "diskimage/io/error.h"

#include <cerrno>
#include <cstring>

namespace diskimage {

void throwErrno(const std::string &what) {
  throw Error(what + ": " + std::strerror(errno));
}

} // namespace diskimage
