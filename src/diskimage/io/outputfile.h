#pragma once

#include "diskimage/io/blockdevice.h"

#include <memory>
#include <string>

// A new file that appears at its path only when complete: it is written as a file without a
// name in the same folder, linked and renamed over the target by commit(), and gone when the
// object goes away uncommitted (an error, an exception, a killed process), so no half-written
// file remains. Where the file system has no unnamed files, a hidden temporary name stands in,
// removed unless committed.
namespace diskimage {

class OutputFile {
public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  FileDevice &device() { return *mDevice; }
  void commit();

private:
  std::string mPath;
  std::string mTempPath;
  std::unique_ptr<FileDevice> mDevice;
};

} // namespace diskimage
