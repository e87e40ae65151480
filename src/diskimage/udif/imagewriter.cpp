#include "diskimage/udif/imagewriter.h"

#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/chunks/codec.h"
#include "diskimage/udif/filecrc.h"
#include "diskimage/udif/threadpool.h"
#include "diskimage/udif/trailer.h"
#include "diskimage/udif/zerocrc.h"

#include <algorithm>
#include <deque>
#include <future>
#include <libdeflate.h>
#include <zlib.h>

namespace diskimage::udif {

namespace {

struct EncodedChunk {
  uint32_t type;
  std::vector<uint8_t> data;
  uint32_t inputCrc;  // CRC32 of the expanded bytes
  uint32_t outputCrc; // CRC32 of `data`
  size_t inputLength;
};

bool allZero(const std::vector<uint8_t> &bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

EncodedChunk encodeChunk(std::vector<uint8_t> input, const ChunkCodec &codec,
                         const WriteOptions &options) {
  EncodedChunk out{kChunkRaw, {}, 0, 0, input.size()};
  out.inputCrc = libdeflate_crc32(0, input.data(), input.size());
  if (!options.flat && allZero(input)) {
    out.type = kChunkZero;
  } else if (!options.flat && codec.type != kChunkRaw) {
    codec.encode(input, out.data, options.level);
    // Data that does not shrink is kept raw, as hdiutil does.
    if (out.data.size() < input.size())
      out.type = codec.type;
    else
      out.data = std::move(input);
  } else {
    out.data = std::move(input);
  }
  out.outputCrc = libdeflate_crc32(0, out.data.data(), out.data.size());
  return out;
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
  const size_t window = std::min<size_t>(pool.size() * 2 + 1, 64);
  std::deque<std::future<EncodedChunk>> pending;
  const uint64_t total = volume.size();
  uint64_t readOffset = 0;

  auto writeOne = [&] {
    EncodedChunk chunk = pending.front().get();
    pending.pop_front();
    ChunkEntry entry;
    entry.type = chunk.type;
    entry.sector =
        layout.chunks.empty() ? 0 : layout.chunks.back().sector + layout.chunks.back().sectorCount;
    entry.sectorCount = chunk.inputLength / kSectorSize;
    entry.offset = sink.position();
    entry.length = chunk.data.size();
    sink.write(chunk.data.data(), chunk.data.size());
    layout.partitionCrc =
        uint32_t(crc32_combine(layout.partitionCrc, chunk.inputCrc, z_off_t(chunk.inputLength)));
    layout.dataForkCrc =
        uint32_t(crc32_combine(layout.dataForkCrc, chunk.outputCrc, z_off_t(chunk.data.size())));
    layout.chunks.push_back(entry);
  };

  while (readOffset < total || !pending.empty()) {
    while (readOffset < total && pending.size() < window) {
      const size_t length = size_t(std::min<uint64_t>(kChunkBytes, total - readOffset));
      if (!options.flat && volume.knownZero(readOffset, length)) {
        // Zeros the source already knows cost no reading, however many it claims.
        std::promise<EncodedChunk> zeros;
        zeros.set_value(EncodedChunk{kChunkZero, {}, crc32OfZeros(length), 0, length});
        pending.push_back(zeros.get_future());
        readOffset += length;
        continue;
      }
      std::vector<uint8_t> input(length);
      volume.readAt(readOffset, input.data(), input.size());
      readOffset += input.size();
      pending.push_back(pool.submit([input = std::move(input), codec, &options]() mutable {
        return encodeChunk(std::move(input), *codec, options);
      }));
    }
    writeOne();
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
