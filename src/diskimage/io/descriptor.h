#pragma once

#include <unistd.h>

namespace diskimage {

// An open file descriptor, closed when it goes out of scope; -1 holds none.
class Descriptor {
public:
  explicit Descriptor(int fd) : mFd(fd) {}
  ~Descriptor() {
    if (mFd >= 0)
      ::close(mFd);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return mFd; }
  // Closes now, so that a late write error (a full disk on close) is seen.
  bool close() {
    const int fd = mFd;
    mFd = -1;
    return ::close(fd) == 0;
  }

private:
  int mFd;
};

} // namespace diskimage
