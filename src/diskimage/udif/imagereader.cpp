#include "diskimage/udif/imagereader.h"

#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/chunks/codec.h"
#include "diskimage/udif/filecrc.h"
#include "diskimage/udif/plistparse.h"
#include "diskimage/udif/zerocrc.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <optional>
#include <zlib.h>

namespace diskimage::udif {

namespace {

constexpr uint64_t kMaxChunkSectors = 1u << 17; // 64 MiB expanded
constexpr uint64_t kMaxXmlLength = 256u << 20;

[[noreturn]] void damaged(const std::string &why) {
  throw Error("damaged image: " + why);
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// A checksum field {type, bits, value}: none, or CRC32; any other kind cannot be checked.
std::optional<uint32_t> readChecksum(const uint8_t *field, const std::string &what) {
  const uint32_t type = loadBE32(field);
  if (type == 0)
    return std::nullopt;
  if (type != checksum::kTypeCrc32)
    throw Error("unsupported image: " + what + " checksum of type " + std::to_string(type));
  if (loadBE32(field + 4) != checksum::kBitsCrc32)
    damaged("its " + what + " checksum has " + std::to_string(loadBE32(field + 4)) +
            " bits, not 32");
  return loadBE32(field + 8);
}

Partition parseMish(const BlkxEntry &entry, uint64_t dataForkOffset, uint64_t dataForkLength) {
  const std::vector<uint8_t> &b = entry.data;
  if (b.size() < mish::kHeaderSize || loadBE32(b.data() + mish::kMagicAt) != mish::kMagic)
    damaged("a block table has no 'mish' header");
  Partition part;
  part.name = entry.name;
  part.firstSector = loadBE64(b.data() + mish::kFirstSectorAt);
  part.sectorCount = loadBE64(b.data() + mish::kSectorCountAt);
  const uint64_t dataOffset = loadBE64(b.data() + mish::kDataOffsetAt);
  const std::optional<uint32_t> crc = readChecksum(b.data() + mish::kChecksumAt, "partition");
  part.hasCrc = crc.has_value();
  part.storedCrc = crc.value_or(0);
  const uint32_t count = loadBE32(b.data() + mish::kChunkCountAt);
  if (uint64_t(count) * mish::kEntrySize > b.size() - mish::kHeaderSize)
    damaged("a block table is cut short");
  uint64_t next = 0;
  bool ended = false;
  for (uint32_t i = 0; i < count && !ended; ++i) {
    const uint8_t *e = b.data() + mish::kHeaderSize + size_t(i) * mish::kEntrySize;
    ChunkEntry chunk{loadBE32(e + mish::kTypeAt), loadBE64(e + mish::kSectorAt),
                     loadBE64(e + mish::kCountAt), loadBE64(e + mish::kOffsetAt),
                     loadBE64(e + mish::kLengthAt)};
    if (chunk.type == kChunkEnd) {
      ended = true;
      break;
    }
    if (chunk.type == kChunkComment)
      continue;
    if (!findCodec(chunk.type))
      throw Error("unsupported image: chunk type " + hex(chunk.type) +
                  " cannot be read by this tool");
    if (chunk.sector != next || chunk.sectorCount == 0 || chunk.sectorCount > kMaxChunkSectors)
      damaged("its block table has gaps or overlaps");
    if (chunk.offset > dataForkLength || chunk.length > dataForkLength - chunk.offset ||
        dataOffset > dataForkLength - chunk.offset - chunk.length)
      damaged("a chunk lies outside the data");
    if (chunk.type == kChunkRaw && chunk.length != chunkBytes(chunk))
      damaged("a raw chunk's length is not its sectors' size");
    next += chunk.sectorCount;
    chunk.sector += part.firstSector;
    chunk.offset += dataForkOffset + dataOffset;
    part.chunks.push_back(chunk);
  }
  if (!ended || next != part.sectorCount)
    damaged("a block table does not cover its partition");
  return part;
}

} // namespace

ImageReader::ImageReader(std::unique_ptr<BlockDevice> container)
    : mContainer(std::move(container)) {
  const uint64_t fileSize = mContainer->size();
  if (fileSize < koly::kSize)
    throw Error("not a disk image (too short for a UDIF trailer)");
  uint8_t k[koly::kSize];
  mContainer->readAt(fileSize - koly::kSize, k, sizeof k);
  if (!hasTrailer(*mContainer))
    throw Error("not a recognizable disk image (no UDIF trailer; the file may be truncated)");
  if (loadBE32(k + koly::kVersionAt) != koly::kVersion ||
      loadBE32(k + koly::kHeaderSizeAt) != koly::kSize)
    damaged("unknown UDIF trailer version");
  const uint64_t limit = fileSize - koly::kSize;
  const uint64_t dataForkOffset = loadBE64(k + koly::kDataForkOffsetAt);
  mDataForkLength = loadBE64(k + koly::kDataForkLengthAt);
  const uint64_t xmlOffset = loadBE64(k + koly::kXmlOffsetAt);
  const uint64_t xmlLength = loadBE64(k + koly::kXmlLengthAt);
  if (dataForkOffset > limit || mDataForkLength > limit - dataForkOffset)
    damaged("its data lies beyond the end of the file");
  mDataForkOffset = dataForkOffset;
  // hdiutil writes 0 of 0 for an image in one piece, other writers 1 of 1.
  const uint32_t segment = loadBE32(k + koly::kSegmentNumberAt);
  const uint32_t segments = loadBE32(k + koly::kSegmentCountAt);
  if (segment != segments || segment > 1)
    throw Error("unsupported image: segment " + std::to_string(segment) + " of " +
                std::to_string(segments) + " (only images in one piece can be read)");
  mDataForkCrc = readChecksum(k + koly::kDataChecksumAt, "data");
  mMasterCrc = readChecksum(k + koly::kMasterChecksumAt, "master");
  if (xmlLength == 0 || xmlLength > kMaxXmlLength || xmlOffset > limit ||
      xmlLength > limit - xmlOffset)
    damaged("its property list lies beyond the end of the file");
  std::string xml(size_t(xmlLength), '\0');
  mContainer->readAt(xmlOffset, xml.data(), xml.size());

  for (const BlkxEntry &entry : parseBlkx(xml))
    mPartitions.push_back(parseMish(entry, dataForkOffset, mDataForkLength));
  for (const Partition &part : mPartitions)
    for (const ChunkEntry &chunk : part.chunks)
      mIndex.push_back(&chunk);
  std::sort(mIndex.begin(), mIndex.end(),
            [](const ChunkEntry *a, const ChunkEntry *b) { return a->sector < b->sector; });
  for (const ChunkEntry *chunk : mIndex) {
    if (chunk->sector != mSectorCount)
      damaged("its partitions have gaps or overlaps");
    mSectorCount += chunk->sectorCount;
  }
  // Each chunk has bytes of its own, so what expanding costs is bounded by the file's size.
  std::vector<const ChunkEntry *> stored;
  for (const ChunkEntry *chunk : mIndex)
    if (chunk->length != 0)
      stored.push_back(chunk);
  std::sort(stored.begin(), stored.end(),
            [](const ChunkEntry *a, const ChunkEntry *b) { return a->offset < b->offset; });
  for (size_t i = 1; i < stored.size(); ++i)
    if (stored[i]->offset < stored[i - 1]->offset + stored[i - 1]->length)
      damaged("two chunks share their data");
  if (loadBE64(k + koly::kSectorCountAt) != mSectorCount)
    damaged("its trailer's sector count differs from its block tables'");
}

bool ImageReader::hasTrailer(const BlockDevice &container) {
  const uint64_t size = container.size();
  uint8_t magic[4];
  if (size < koly::kSize)
    return false;
  container.readAt(size - koly::kSize + koly::kMagicAt, magic, sizeof magic);
  return loadBE32(magic) == koly::kMagic;
}

void ImageReader::writeAt(uint64_t, const void *, size_t) {
  throw Error("a disk image is read through its reader only");
}

const ChunkEntry &ImageReader::chunkAt(uint64_t sector) const {
  auto it = std::upper_bound(mIndex.begin(), mIndex.end(), sector,
                             [](uint64_t s, const ChunkEntry *c) { return s < c->sector; });
  return **(it - 1);
}

void ImageReader::expand(const ChunkEntry &chunk, uint8_t *out) const {
  const ChunkCodec *codec = findCodec(chunk.type);
  mPacked.resize(size_t(chunk.length));
  mContainer->readAt(chunk.offset, mPacked.data(), mPacked.size());
  codec->decode(mPacked, std::span<uint8_t>(out, size_t(chunkBytes(chunk))));
}

void ImageReader::readAt(uint64_t offset, void *data, size_t length) const {
  if (offset > size() || length > size() - offset)
    throw Error("read past the end of the disk image");
  auto *out = static_cast<uint8_t *>(data);
  while (length > 0) {
    const ChunkEntry &chunk = chunkAt(offset / kSectorSize);
    const uint64_t within = offset - chunk.sector * kSectorSize;
    const size_t n = size_t(std::min<uint64_t>(length, chunkBytes(chunk) - within));
    if (chunk.type == kChunkRaw) {
      mContainer->readAt(chunk.offset + within, out, n);
    } else if (chunk.type == kChunkZero || chunk.type == kChunkIgnore) {
      std::memset(out, 0, n);
    } else {
      if (mCached != &chunk) {
        mCached = nullptr;
        mCache.resize(size_t(chunkBytes(chunk)));
        expand(chunk, mCache.data());
        mCached = &chunk;
      }
      std::memcpy(out, mCache.data() + within, n);
    }
    out += n;
    offset += n;
    length -= n;
  }
}

void ImageReader::copyToFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) const {
  if (offset > size() || length > size() - offset)
    throw Error("read past the end of the disk image");
  while (length > 0) {
    const ChunkEntry &chunk = chunkAt(offset / kSectorSize);
    const uint64_t within = offset - chunk.sector * kSectorSize;
    const uint64_t n = std::min<uint64_t>(length, chunkBytes(chunk) - within);
    if (chunk.type == kChunkRaw)
      mContainer->copyToFile(chunk.offset + within, fd, fileOffset, n);
    else
      BlockDevice::copyToFile(offset, fd, fileOffset, n);
    offset += n;
    fileOffset += n;
    length -= n;
  }
}

uint64_t ImageReader::volumeOffset() const {
  for (const Partition &part : mPartitions)
    if (part.name.find("Apple_HFS") != std::string::npos ||
        part.name.find("Apple_APFS") != std::string::npos)
      return part.firstSector * kSectorSize;
  return 0;
}

bool ImageReader::isFlat() const {
  return std::all_of(mIndex.begin(), mIndex.end(), [](const ChunkEntry *c) {
    return c->type == kChunkRaw && c->offset == c->sector * kSectorSize;
  });
}

bool ImageReader::knownZero(uint64_t offset, uint64_t length) const {
  if (offset > size() || length > size() - offset)
    return false;
  for (uint64_t at = offset; at < offset + length;) {
    const ChunkEntry &chunk = chunkAt(at / kSectorSize);
    const uint64_t end =
        std::min(offset + length, (chunk.sector + chunk.sectorCount) * kSectorSize);
    if (chunk.type == kChunkRaw) {
      const uint64_t within = at - chunk.sector * kSectorSize;
      if (!mContainer->knownZero(chunk.offset + within, end - at))
        return false;
    } else if (chunk.type != kChunkZero && chunk.type != kChunkIgnore) {
      return false;
    }
    at = end;
  }
  return true;
}

bool ImageReader::readsConcurrently() const {
  return mContainer->readsConcurrently() &&
         std::all_of(mIndex.begin(), mIndex.end(), [](const ChunkEntry *c) {
           return c->type == kChunkRaw || c->type == kChunkZero || c->type == kChunkIgnore;
         });
}

bool ImageReader::dataForkIsVolume() const {
  return isFlat() && mDataForkOffset == 0 && mDataForkLength == size();
}

void ImageReader::verifyDataFork(std::optional<uint32_t> volumeCrc) const {
  if (volumeCrc && !dataForkIsVolume())
    throw Error("the volume's checksum stands in for the data fork's only in a flat image");
  if (mDataForkCrc) {
    // A plain file is read on all cores; a decrypted view in order.
    uint32_t crc = 0;
    if (volumeCrc) {
      crc = *volumeCrc;
    } else if (const auto *file = dynamic_cast<const FileDevice *>(mContainer.get())) {
      crc = fileCrc(*file, mDataForkOffset, mDataForkLength);
    } else {
      std::vector<uint8_t> buffer(kChunkBytes);
      for (uint64_t at = 0; at < mDataForkLength;) {
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), mDataForkLength - at));
        mContainer->readAt(mDataForkOffset + at, buffer.data(), n);
        crc = libdeflate_crc32(crc, buffer.data(), n);
        at += n;
      }
    }
    if (crc != *mDataForkCrc)
      damaged("checksum mismatch in its data");
  }
  // The master checksum covers the partitions' checksums, each as 4 big-endian bytes.
  const bool allChecked = std::all_of(mPartitions.begin(), mPartitions.end(),
                                      [](const Partition &part) { return part.hasCrc; });
  if (mMasterCrc && allChecked) {
    uint32_t crc = 0;
    for (const Partition &part : mPartitions) {
      uint8_t bytes[4];
      storeBE32(bytes, part.storedCrc);
      crc = uint32_t(crc32(crc, bytes, 4));
    }
    if (crc != *mMasterCrc)
      damaged("its master checksum does not match its partitions'");
  }
}

void ImageReader::verify() const {
  verifyDataFork();
  std::vector<uint8_t> buffer;
  for (const Partition &part : mPartitions) {
    if (!part.hasCrc)
      continue;
    uint32_t crc = 0;
    for (const ChunkEntry &chunk : part.chunks) {
      if (chunk.type == kChunkIgnore)
        continue;
      const uint64_t bytes = chunkBytes(chunk);
      if (chunk.type == kChunkZero) {
        crc = uint32_t(crc32_combine(crc, crc32OfZeros(bytes), z_off_t(bytes)));
        continue;
      }
      buffer.resize(size_t(bytes));
      readAt(chunk.sector * kSectorSize, buffer.data(), buffer.size());
      crc = libdeflate_crc32(crc, buffer.data(), buffer.size());
    }
    if (crc != part.storedCrc)
      damaged("checksum mismatch in \"" + part.name + "\"");
  }
}

std::unique_ptr<ImageReader> openImage(const std::string &path) {
  return std::make_unique<ImageReader>(FileDevice::openRead(path));
}

} // namespace diskimage::udif
