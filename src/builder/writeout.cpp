#include "writeout.h"

#include "fspath.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void startWriting(const fs::path &file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

} // namespace

WriteOut::WriteOut(QStringList paths) {
  mThread = std::thread([this, paths = std::move(paths)] {
    for (const QString &path : paths) {
      if (mStop)
        return;
      const fs::path top = fsPath(path);
      std::error_code error;
      if (fs::symlink_status(top, error).type() != fs::file_type::directory) {
        startWriting(top);
        continue;
      }
      for (auto it = fs::recursive_directory_iterator(top, error);
           !error && !mStop && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->symlink_status(error).type() == fs::file_type::regular)
          startWriting(it->path());
    }
  });
}

WriteOut::~WriteOut() {
  mStop = true;
  mThread.join();
}
