#include "diskimage/volume/contentcopy.h"

#include "diskimage/io/descriptor.h"
#include "diskimage/io/error.h"
#include "diskimage/io/parallel.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diskimage::volume {

namespace {

// A file's writes take turns, so a few threads keep it busy: while one writes, the others
// read their files.
constexpr unsigned kThreads = 4;

// Small files next to each other on the volume are read into one buffer of at most this many
// bytes and written in one call: each write has a cost of its own.
constexpr uint64_t kBatchBytes = 1u << 20;

// The file at `entry.path`, open for reading.
int openToRead(const SourceEntry &entry) {
  const int fd = ::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throwErrno("cannot read " + entry.path);
  return fd;
}

[[noreturn]] void changed(const SourceEntry &entry) {
  throw Error(entry.path + " changed while it was copied");
}

void checkSize(int fd, const SourceEntry &entry) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) != entry.size)
    changed(entry);
}

void copyAlone(const ContentCopy &copy, BlockDevice &device) {
  const SourceEntry &entry = *copy.entry;
  const Descriptor in(openToRead(entry));
  uint64_t copied = 0;
  try {
    copied = device.copyFromFile(copy.offset, in.get(), 0, entry.size);
  } catch (const Error &error) {
    throw Error("cannot copy " + entry.path + ": " + error.what());
  }
  if (copied != entry.size)
    changed(entry);
  checkSize(in.get(), entry);
  const uint64_t end = copy.offset + entry.size;
  if (end < copy.end) // the rest of the last block
    device.writeZeros(end, copy.end - end);
}

// Reads the whole file into `data`; false, with nothing read, when it has holes, which
// copyAlone() keeps.
bool readWhole(const SourceEntry &entry, uint8_t *data) {
  const Descriptor in(openToRead(entry));
  if (entry.size > 0) {
    const off_t hole = ::lseek(in.get(), 0, SEEK_HOLE);
    if (hole >= 0 && uint64_t(hole) < entry.size)
      return false;
  }
  for (uint64_t done = 0; done < entry.size;) {
    const ssize_t n = ::pread(in.get(), data + done, entry.size - done, off_t(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throwErrno("cannot read " + entry.path);
    if (n == 0)
      changed(entry);
    done += uint64_t(n);
  }
  checkSize(in.get(), entry);
  return true;
}

// Files [first, last) lie one after another on the device and hold at most kBatchBytes
// together; they are written from one buffer, but for one with holes, which is copied alone.
void copyBatch(const ContentCopy *first, const ContentCopy *last, BlockDevice &device) {
  thread_local std::vector<uint8_t> buffer;
  const uint64_t base = first->offset;
  buffer.assign(size_t(last[-1].end - base), 0);
  uint64_t from = base; // start of the buffered bytes not yet written
  auto flush = [&](uint64_t to) {
    device.writeAt(from, buffer.data() + (from - base), size_t(to - from));
  };
  for (const ContentCopy *copy = first; copy != last; ++copy) {
    if (readWhole(*copy->entry, buffer.data() + (copy->offset - base)))
      continue;
    flush(copy->offset);
    copyAlone(*copy, device);
    from = copy->end;
  }
  flush(last[-1].end);
}

} // namespace

void copyContents(const std::vector<ContentCopy> &copies, BlockDevice &device) {
  // Batches of small neighbours; a larger file is a batch of its own.
  std::vector<std::pair<size_t, size_t>> batches; // [first, last) of `copies`
  for (size_t i = 0; i < copies.size(); ++i) {
    const ContentCopy &copy = copies[i];
    const bool joins = !batches.empty() && copies[i - 1].end == copy.offset &&
                       copy.end - copies[batches.back().first].offset <= kBatchBytes;
    if (joins)
      batches.back().second = i + 1;
    else
      batches.emplace_back(i, i + 1);
  }
  const bool inside = std::all_of(copies.begin(), copies.end(), [&](const ContentCopy &copy) {
    return copy.end <= device.size();
  });
  forEachInParallel(batches.size(), device.writesConcurrently() && inside ? kThreads : 1,
                    [&](size_t b) {
                      const auto [first, last] = batches[b];
                      if (copies[first].end - copies[first].offset > kBatchBytes)
                        copyAlone(copies[first], device);
                      else
                        copyBatch(&copies[first], &copies[last], device);
                    });
}

} // namespace diskimage::volume
