#pragma once

#include <stdexcept>
#include <string>

namespace diskimage {

// The one error type of the disk-image library. Its what() is a complete sentence for the
// user ("image is truncated", "name longer than 255 UTF-16 units: …"); tools print it as is.
class Error : public std::runtime_error {
public:
  explicit Error(const std::string &message) : std::runtime_error(message) {}
};

// Throws Error with `what` + ": " + strerror(errno).
[[noreturn]] void throwErrno(const std::string &what);

} // namespace diskimage
