#pragma once

#include "diskimage/io/blockdevice.h"

#include <memory>
#include <string>

// A new file that appears at its path only when complete: it is written under a hidden
// temporary name in the same folder, renamed over the target by commit(), and removed when
// the object goes away uncommitted (an error, an exception), so no half-written file remains.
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
