#include "diskimage/io/outputfile.h"

#include "diskimage/io/error.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace diskimage {

OutputFile::OutputFile(std::string path) : mPath(std::move(path)) {
  const std::filesystem::path target(mPath);
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    throwErrno("cannot create " + mPath);
  ::close(fd);
  mTempPath = pattern;
  ::chmod(mTempPath.c_str(), 0644);
  mDevice = FileDevice::create(mTempPath);
}

OutputFile::~OutputFile() {
  mDevice.reset();
  if (!mTempPath.empty())
    std::remove(mTempPath.c_str());
}

void OutputFile::commit() {
  mDevice.reset();
  if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0)
    throwErrno("cannot create " + mPath);
  mTempPath.clear();
}

} // namespace diskimage
