#pragma once

#include "diskimage/io/blockdevice.h"

#include <memory>
#include <string>

// A new file that appears at its path only when complete: it is written as a file without a
// name in the same folder and gone when the object goes away uncommitted (an error, an
// exception, a killed process), so no half-written file remains. commit() links it in as the
// target, or, when the target exists, under a hidden name (".NAME.XXXXXX") renamed over it.
// Where the file system has no unnamed files, the hidden name is there from the start.
//
// The file is locked while its writer lives, so a hidden file nobody holds is a writer's that
// died (killed between the link and the rename, or while writing under the hidden name):
// each new OutputFile removes those of its target.
namespace diskimage {

class OutputFile {
public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  FileDevice &device() { return *mDevice; }
  void commit();

  // Removes the hidden files of `path` that no living writer holds.
  static void removeStalePartials(const std::string &path);

private:
  std::string mPath;
  std::string mTempPath;
  std::unique_ptr<FileDevice> mDevice;
};

} // namespace diskimage
