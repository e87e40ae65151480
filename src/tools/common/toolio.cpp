#include "common/toolio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace tools {

int fail(const std::string &tool, const std::string &message) {
  std::cerr << tool << ": " << message << std::endl;
  return 1;
}

std::optional<diskimage::binary::Bytes> readFile(const std::string &path, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  diskimage::binary::Bytes data((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": read error";
    return std::nullopt;
  }
  return data;
}

bool writeFileAtomically(const std::string &path, const diskimage::binary::Bytes &data,
                         std::string &error) {
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  // A new file, never an entry found there: a link of that name is not followed.
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = temporary + ": " + std::strerror(errno);
    return false;
  }
  const uint8_t *next = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      break;
    next += written;
    left -= size_t(written);
  }
  if (left > 0 || ::close(fd) != 0) {
    error = path + ": " + std::strerror(errno);
    if (left > 0)
      ::close(fd);
    std::remove(temporary.c_str());
    return false;
  }
  // rename replaces whatever is at path, a link included, and never writes through it.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace tools
