#include "diskimage/io/outputfile.h"

#include "diskimage/io/error.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diskimage {

namespace {

// A hidden name beside `target` that does not exist yet (for the moment before the rename).
std::string hiddenName(const std::filesystem::path &target) {
  // From the kernel: OpenSSL's generator would first read its configuration.
  uint8_t random[6];
  if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
    throw Error("no random bytes for a file name");
  std::string suffix;
  for (uint8_t b : random)
    suffix += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[b % 62];
  return (target.parent_path() / ("." + target.filename().string() + "." + suffix)).string();
}

std::string folderOf(const std::filesystem::path &target) {
  const std::filesystem::path parent = target.parent_path();
  return parent.empty() ? "." : parent.string();
}

} // namespace

OutputFile::OutputFile(std::string path) : mPath(std::move(path)) {
  mDevice = FileDevice::createUnnamed(folderOf(mPath), mPath);
  if (mDevice)
    return;
  // A file system without unnamed files: a hidden name, removed unless committed.
  std::string pattern = hiddenName(mPath);
  pattern.replace(pattern.size() - 6, 6, "XXXXXX");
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
  if (mTempPath.empty()) {
    // linkat cannot replace a file, so the name appears beside the target just before the
    // rename; the content is complete by then.
    for (int attempt = 0; mTempPath.empty(); ++attempt) {
      const std::string name = hiddenName(mPath);
      if (mDevice->linkAs(name))
        mTempPath = name;
      else if (attempt == 10)
        throw Error("cannot create " + mPath + ": no free temporary name");
    }
  }
  mDevice.reset();
  if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0)
    throwErrno("cannot create " + mPath);
  mTempPath.clear();
}

} // namespace diskimage
