#include "common/toolio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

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
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    out.flush();
    if (!out) {
      error = path + ": write error";
      out.close();
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace tools
