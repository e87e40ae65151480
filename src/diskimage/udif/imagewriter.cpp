#include "diskimage/udif/imagewriter.h"

#include "diskimage/io/error.h"
#include "diskimage/udif/chunks/codec.h"
#include "diskimage/udif/filecrc.h"
#include "diskimage/udif/threadpool.h"
#include "diskimage/udif/trailer.h"
#include "diskimage/udif/zerocrc.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <libdeflate.h>
#include <mutex>
#include <thread>
#include <zlib.h>

namespace diskimage::udif {

namespace {

struct EncodedChunk {
  uint32_t type = kChunkZero;
  size_t inputLength = 0;
  uint32_t inputCrc = 0;       // CRC32 of the expanded bytes
  uint32_t outputCrc = 0;      // CRC32 of the stored bytes
  std::vector<uint8_t> input;  // the expanded bytes, as a raw chunk stores them
  std::vector<uint8_t> packed; // what a chunk of another type stores

  std::span<const uint8_t> stored() const {
    if (type == kChunkRaw)
      return input;
    return packed;
  }
};

// Whether every byte is zero: 64 at a time, which the compiler vectorises; data that is not
// zeros mostly shows it in the first few.
bool allZero(std::span<const uint8_t> bytes) {
  size_t i = 0;
  for (; i + 64 <= bytes.size(); i += 64) {
    uint64_t w[8];
    std::memcpy(w, bytes.data() + i, sizeof w);
    if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) != 0)
      return false;
  }
  for (; i < bytes.size(); ++i)
    if (bytes[i] != 0)
      return false;
  return true;
}

// Fills in the chunk whose `input` holds its bytes. Each byte is checksummed once: a raw
// chunk's stored bytes are its input, a zero chunk's CRC needs no reading.
void encodeChunk(EncodedChunk &chunk, const ChunkCodec &codec, const WriteOptions &options) {
  const std::span<const uint8_t> input = chunk.input;
  if (!options.flat && allZero(input)) {
    chunk.type = kChunkZero;
    chunk.inputCrc = crc32OfZeros(input.size());
    return;
  }
  chunk.inputCrc = libdeflate_crc32(0, input.data(), input.size());
  if (!options.flat && codec.type != kChunkRaw) {
    codec.encode(input, chunk.packed, options.level);
    // Data that does not shrink is kept raw, as hdiutil does.
    if (chunk.packed.size() < input.size()) {
      chunk.type = codec.type;
      chunk.outputCrc = libdeflate_crc32(0, chunk.packed.data(), chunk.packed.size());
      return;
    }
  }
  chunk.type = kChunkRaw;
  chunk.outputCrc = chunk.inputCrc;
}

// Chunks on their way from the thread that reads them to the one that writes them, in order,
// at most `limit` at once, and the input buffers of written chunks, to be read into again
// (fresh ones would be zeroed and faulted in page by page for every chunk).
class ChunkQueue {
public:
  explicit ChunkQueue(size_t limit) : mLimit(limit) {}

  // Waits for room; false once the writer has given up.
  bool push(std::future<EncodedChunk> chunk) {
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [&] { return mClosed || mChunks.size() < mLimit; });
    if (mClosed)
      return false;
    mChunks.push_back(std::move(chunk));
    mChanged.notify_all();
    return true;
  }

  std::future<EncodedChunk> pop() {
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [&] { return !mChunks.empty(); });
    std::future<EncodedChunk> chunk = std::move(mChunks.front());
    mChunks.pop_front();
    mChanged.notify_all();
    return chunk;
  }

  void close() {
    std::lock_guard lock(mMutex);
    mClosed = true;
    mChanged.notify_all();
  }

  std::vector<uint8_t> takeBuffer() {
    std::lock_guard lock(mMutex);
    if (mSpare.empty())
      return {};
    std::vector<uint8_t> buffer = std::move(mSpare.back());
    mSpare.pop_back();
    return buffer;
  }

  void giveBuffer(std::vector<uint8_t> buffer) {
    if (buffer.capacity() == 0)
      return;
    std::lock_guard lock(mMutex);
    mSpare.push_back(std::move(buffer));
  }

private:
  const size_t mLimit;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<std::future<EncodedChunk>> mChunks;
  std::vector<std::vector<uint8_t>> mSpare;
  bool mClosed = false;
};

// Reads the volume chunk by chunk into the queue, the encoding of each handed to the pool; an
// error ends the reading and reaches the writer in place of the chunk.
void readChunks(const BlockDevice &volume, ThreadPool &pool, ChunkQueue &queue,
                const ChunkCodec &codec, const WriteOptions &options) {
  const uint64_t total = volume.size();
  for (uint64_t offset = 0; offset < total;) {
    const size_t length = size_t(std::min<uint64_t>(kChunkBytes, total - offset));
    std::future<EncodedChunk> next;
    try {
      EncodedChunk chunk;
      chunk.inputLength = length;
      if (!options.flat && volume.knownZero(offset, length)) {
        // Zeros the source already knows cost no reading, however many it claims.
        chunk.inputCrc = crc32OfZeros(length);
        std::promise<EncodedChunk> zeros;
        zeros.set_value(std::move(chunk));
        next = zeros.get_future();
      } else {
        chunk.input = queue.takeBuffer();
        chunk.input.resize(length);
        volume.readAt(offset, chunk.input.data(), length);
        next = pool.submit([chunk = std::move(chunk), &codec, &options]() mutable {
          encodeChunk(chunk, codec, options);
          return std::move(chunk);
        });
      }
    } catch (...) {
      std::promise<EncodedChunk> failed;
      failed.set_exception(std::current_exception());
      queue.push(failed.get_future());
      return;
    }
    if (!queue.push(std::move(next)))
      return;
    offset += length;
  }
}

uint64_t checkedSectors(uint64_t bytes) {
  if (bytes % kSectorSize != 0)
    throw Error("volume size is not a whole number of sectors");
  return bytes / kSectorSize;
}

} // namespace

uint32_t writeImage(const BlockDevice &volume, ByteSink &sink, const WriteOptions &options) {
  const ChunkCodec *codec = findCodec(options.chunkType);
  if (!codec)
    throw Error("this image format's chunk type is not supported");
  ImageLayout layout;
  layout.sectorCount = checkedSectors(volume.size());
  layout.segmentId = options.segmentId ? *options.segmentId : randomSegmentId();
  layout.partitionName = partitionNameFor(volume);

  ThreadPool pool(options.threads);
  // Chunks in flight: enough to keep every thread busy, and a cap that bounds memory (each
  // holds at most two chunk buffers) on machines with many cores.
  ChunkQueue queue(std::min<size_t>(pool.size() * 2 + 1, 64));
  // Reading and writing overlap: the volume is read on a thread of its own, the sink written
  // on this one.
  std::thread reader(readChunks, std::cref(volume), std::ref(pool), std::ref(queue),
                     std::cref(*codec), std::cref(options));
  try {
    for (uint64_t sector = 0; sector < layout.sectorCount;) {
      EncodedChunk chunk = queue.pop().get();
      const std::span<const uint8_t> stored = chunk.stored();
      const ChunkEntry entry{chunk.type, sector, chunk.inputLength / kSectorSize, sink.position(),
                             stored.size()};
      sink.write(stored.data(), stored.size());
      layout.partitionCrc =
          uint32_t(crc32_combine(layout.partitionCrc, chunk.inputCrc, z_off_t(chunk.inputLength)));
      layout.dataForkCrc =
          uint32_t(crc32_combine(layout.dataForkCrc, chunk.outputCrc, z_off_t(stored.size())));
      layout.chunks.push_back(entry);
      sector += entry.sectorCount;
      queue.giveBuffer(std::move(chunk.input));
    }
  } catch (...) {
    queue.close();
    reader.join();
    throw;
  }
  reader.join();
  layout.dataForkLength = sink.position();
  writeTrailer(sink, layout);
  sink.finish();
  return layout.partitionCrc;
}

void appendFlatTrailer(FileDevice &file, uint64_t volumeSize, bool checksummed) {
  ImageLayout layout;
  layout.sectorCount = checkedSectors(volumeSize);
  layout.segmentId = randomSegmentId();
  layout.partitionName = partitionNameFor(file);
  layout.checksummed = checksummed;
  if (checksummed)
    layout.partitionCrc = fileCrc(file, 0, volumeSize);
  for (uint64_t offset = 0; offset < volumeSize; offset += kChunkBytes) {
    const uint64_t length = std::min<uint64_t>(kChunkBytes, volumeSize - offset);
    layout.chunks.push_back(
        {kChunkRaw, offset / kSectorSize, length / kSectorSize, offset, length});
  }
  layout.dataForkLength = volumeSize;
  layout.dataForkCrc = layout.partitionCrc;
  struct AppendSink : ByteSink {
    FileDevice &file;
    uint64_t at;
    AppendSink(FileDevice &f, uint64_t start) : file(f), at(start) {}
    void write(const void *data, size_t length) override {
      file.writeAt(at, data, length);
      at += length;
    }
    uint64_t position() const override { return at; }
  } sink(file, volumeSize);
  writeTrailer(sink, layout);
  file.resize(sink.position());
}

} // namespace diskimage::udif
