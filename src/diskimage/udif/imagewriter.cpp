#include "diskimage/udif/imagewriter.h"

#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/chunks/codec.h"
#include "diskimage/udif/filecrc.h"
#include "diskimage/udif/threadpool.h"
#include "diskimage/udif/trailer.h"
#include "diskimage/udif/zerocrc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <libdeflate.h>
#include <mutex>
#include <thread>
#include <utility>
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
    if (type == kChunkZero)
      return {};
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

// The volume as the pool's threads read it, each chunk into buffers that other chunks are
// done with where there are some (fresh buffers would be zeroed and faulted in page by page for
// every chunk); one read at a time unless the device reads concurrently. Reading on the pool's
// threads keeps the reads off a thread of their own, which a busy machine would leave waiting
// while the compressing threads run.
class ChunkReader {
public:
  explicit ChunkReader(const BlockDevice &volume)
      : mVolume(volume), mConcurrent(volume.readsConcurrently()) {}

  bool knownZero(uint64_t offset, size_t length) {
    const auto lock = exclusive();
    return mVolume.knownZero(offset, length);
  }

  void read(uint64_t offset, EncodedChunk &chunk) {
    {
      std::lock_guard lock(mSpareMutex);
      take(mSpareInputs, chunk.input);
      take(mSparePacked, chunk.packed);
    }
    chunk.input.resize(chunk.inputLength);
    const auto lock = exclusive();
    mVolume.readAt(offset, chunk.input.data(), chunk.input.size());
  }

  // Takes back the input of a chunk that is not stored raw, once it is encoded: the next
  // chunk read, on whichever thread, then finds it already faulted in.
  void recycleInput(EncodedChunk &chunk) {
    std::lock_guard lock(mSpareMutex);
    keep(mSpareInputs, chunk.input);
  }

  // Takes back the buffers of a chunk that has been written.
  void recycle(EncodedChunk &chunk) {
    std::lock_guard lock(mSpareMutex);
    keep(mSpareInputs, chunk.input);
    keep(mSparePacked, chunk.packed);
  }

private:
  using Buffers = std::vector<std::vector<uint8_t>>;

  static void take(Buffers &spare, std::vector<uint8_t> &buffer) {
    if (spare.empty())
      return;
    buffer = std::move(spare.back());
    spare.pop_back();
  }

  static void keep(Buffers &spare, std::vector<uint8_t> &buffer) {
    if (buffer.capacity() != 0)
      spare.push_back(std::exchange(buffer, {}));
  }

  std::unique_lock<std::mutex> exclusive() {
    return mConcurrent ? std::unique_lock<std::mutex>() : std::unique_lock(mReadMutex);
  }

  const BlockDevice &mVolume;
  const bool mConcurrent;
  std::mutex mReadMutex;
  std::mutex mSpareMutex;
  Buffers mSpareInputs;
  Buffers mSparePacked;
};

// Threads reading chunks that are stored raw.
constexpr unsigned kRawThreads = 4;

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

  ChunkReader reader(volume);
  std::atomic<bool> stopped = false; // what is still queued is not wanted
  // No more threads than chunks: starting them costs a small image more than its bytes do.
  // Chunks stored raw cost their reading and checksum only, far less than their writing: a
  // few threads keep the writing busy, with fewer chunk buffers to fault in than one per core.
  const uint64_t chunks = (volume.size() + kChunkBytes - 1) / kChunkBytes;
  unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
  if (options.flat || codec->type == kChunkRaw)
    threads = std::min(threads, kRawThreads);
  ThreadPool pool(unsigned(std::clamp<uint64_t>(chunks, 1, std::max(1u, threads))));
  // Chunks being read or encoded: enough to keep every thread busy, and a cap that bounds
  // memory (each holds at most two chunk buffers) on machines with many cores. Zeros the source
  // knows of hold nothing and do not count, so the chunks after them (the last of a volume,
  // say) are read as early as any.
  const size_t window = std::min<size_t>(pool.size() * 2 + 1, 64);
  struct Pending {
    size_t length;
    std::future<EncodedChunk> job; // none for zeros the source knows of
  };
  std::deque<Pending> pending;
  size_t reading = 0;
  const uint64_t total = volume.size();
  uint64_t readOffset = 0;
  // Reading and encoding run on the pool's threads, writing on this one.
  const auto queueMore = [&] {
    while (readOffset < total && reading < window) {
      const size_t length = size_t(std::min<uint64_t>(kChunkBytes, total - readOffset));
      Pending next{length, {}};
      // Zeros the source already knows cost no reading, however many it claims.
      if (options.flat || !reader.knownZero(readOffset, length)) {
        EncodedChunk chunk;
        chunk.inputLength = length;
        next.job = pool.submit([&, offset = readOffset, chunk = std::move(chunk)]() mutable {
          if (!stopped) {
            reader.read(offset, chunk);
            encodeChunk(chunk, *codec, options);
            if (chunk.type != kChunkRaw)
              reader.recycleInput(chunk);
          }
          return std::move(chunk);
        });
        ++reading;
      }
      pending.push_back(std::move(next));
      readOffset += length;
    }
    // Once the last chunk is queued, the threads that find nothing more to do end while the
    // rest is written, rather than all at the end.
    if (readOffset == total)
      pool.close();
  };
  try {
    for (uint64_t sector = 0; sector < layout.sectorCount;) {
      queueMore();
      Pending next = std::move(pending.front());
      pending.pop_front();
      EncodedChunk chunk;
      if (next.job.valid()) {
        chunk = next.job.get();
        --reading;
      } else {
        chunk.inputLength = next.length;
        chunk.inputCrc = crc32OfZeros(next.length);
      }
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
      reader.recycle(chunk);
    }
  } catch (...) {
    stopped = true;
    throw;
  }
  layout.dataForkLength = sink.position();
  writeTrailer(sink, layout);
  sink.finish();
  return layout.partitionCrc;
}

namespace {

// The trailer of a read/write image: raw chunks over the volume, which is the data fork.
ImageLayout flatLayout(const BlockDevice &file, uint64_t volumeSize, bool checksummed) {
  ImageLayout layout;
  layout.sectorCount = checkedSectors(volumeSize);
  layout.segmentId = randomSegmentId();
  layout.partitionName = partitionNameFor(file);
  layout.checksummed = checksummed;
  const auto *plain = dynamic_cast<const FileDevice *>(&file);
  if (checksummed && plain) {
    layout.partitionCrc = fileCrc(*plain, 0, volumeSize); // on all cores, holes unread
  } else if (checksummed) {
    std::vector<uint8_t> buffer(kChunkBytes);
    for (uint64_t at = 0; at < volumeSize; at += buffer.size()) {
      const size_t n = size_t(std::min<uint64_t>(buffer.size(), volumeSize - at));
      file.readAt(at, buffer.data(), n);
      layout.partitionCrc = libdeflate_crc32(layout.partitionCrc, buffer.data(), n);
    }
  }
  for (uint64_t offset = 0; offset < volumeSize; offset += kChunkBytes) {
    const uint64_t length = std::min<uint64_t>(kChunkBytes, volumeSize - offset);
    layout.chunks.push_back(
        {kChunkRaw, offset / kSectorSize, length / kSectorSize, offset, length});
  }
  layout.dataForkLength = volumeSize;
  layout.dataForkCrc = layout.partitionCrc;
  return layout;
}

// The trailer's bytes, property list then 'koly' block, as they follow the volume.
std::vector<uint8_t> trailerBytes(const ImageLayout &layout) {
  struct Sink : ByteSink {
    std::vector<uint8_t> bytes;
    uint64_t start;
    explicit Sink(uint64_t at) : start(at) {}
    void write(const void *data, size_t length) override {
      const auto *p = static_cast<const uint8_t *>(data);
      bytes.insert(bytes.end(), p, p + length);
    }
    uint64_t position() const override { return start + bytes.size(); }
  } sink(layout.dataForkLength);
  writeTrailer(sink, layout);
  return std::move(sink.bytes);
}

} // namespace

void appendFlatTrailer(FileDevice &file, uint64_t volumeSize, bool checksummed) {
  const std::vector<uint8_t> trailer = trailerBytes(flatLayout(file, volumeSize, checksummed));
  file.writeAt(volumeSize, trailer.data(), trailer.size());
  file.resize(volumeSize + trailer.size());
}

bool isFlatTrailer(const BlockDevice &file, uint64_t volumeSize) {
  const size_t length = trailerBytes(flatLayout(file, volumeSize, false)).size();
  if (file.size() != volumeSize + length)
    return false;
  uint8_t k[koly::kSize];
  file.readAt(file.size() - koly::kSize, k, sizeof k);
  return loadBE32(k + koly::kMagicAt) == koly::kMagic &&
         loadBE64(k + koly::kXmlOffsetAt) == volumeSize &&
         loadBE64(k + koly::kXmlLengthAt) == length - koly::kSize;
}

void rewriteFlatTrailer(BlockDevice &file, uint64_t volumeSize, bool checksummed) {
  const std::vector<uint8_t> trailer = trailerBytes(flatLayout(file, volumeSize, checksummed));
  const size_t xml = trailer.size() - koly::kSize;
  auto writeKoly = [&] { file.writeAt(volumeSize + xml, trailer.data() + xml, koly::kSize); };
  if (!checksummed)
    writeKoly();
  file.writeAt(volumeSize, trailer.data(), xml);
  if (checksummed)
    writeKoly();
}

} // namespace diskimage::udif
