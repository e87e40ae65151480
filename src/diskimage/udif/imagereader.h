#pragma once

#include "diskimage/io/blockdevice.h"
#include "diskimage/udif/format.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Reads a UDIF image as the device it describes: readAt() expands the chunks it touches (one
// chunk is cached). Everything in the trailer and the block tables is checked on opening, so a
// truncated or damaged file fails there with an Error, not later with wrong data.
namespace diskimage::udif {

struct Partition {
  std::string name; // "disk image (Apple_HFS : 0)", …
  uint64_t firstSector = 0;
  uint64_t sectorCount = 0;
  uint32_t storedCrc = 0; // 0 when the image stores none
  bool hasCrc = false;
  std::vector<ChunkEntry> chunks; // absolute sectors
};

class ImageReader : public BlockDevice {
public:
  // `container` holds the UDIF file's bytes. Not safe for use from several threads.
  explicit ImageReader(std::unique_ptr<BlockDevice> container);

  uint64_t size() const override { return mSectorCount * kSectorSize; }
  void readAt(uint64_t offset, void *data, size_t length) const override;
  void writeAt(uint64_t, const void *, size_t) override;
  // Raw chunks go straight from the container; the rest is expanded.
  void copyToFile(uint64_t offset, int fd, uint64_t fileOffset, uint64_t length) const override;

  // Whether the device ends in a UDIF trailer (only its magic is looked at).
  static bool hasTrailer(const BlockDevice &container);

  const std::vector<Partition> &partitions() const { return mPartitions; }
  // Byte offset of the HFS+ partition (0 for a bare volume).
  uint64_t volumeOffset() const;
  // Whether every chunk is raw and the data fork is the device itself (a read/write image).
  bool isFlat() const;
  // Zero chunks, and raw chunks stored in holes of the container.
  bool knownZero(uint64_t offset, uint64_t length) const override;
  // When no chunk needs expanding (which goes through the one cached chunk) and the container
  // reads concurrently.
  bool readsConcurrently() const override;
  // Whether the data fork holds exactly the volume's bytes in order (a read/write image), so
  // that the volume's checksum is the data fork's.
  bool dataForkIsVolume() const;
  // Compares the data fork's and the master checksum (when stored); throws Error on a
  // mismatch. When the data fork is the volume, `volumeCrc` may give the CRC32 of the volume's
  // bytes as read through this reader: the data fork is then not read again.
  void verifyDataFork(std::optional<uint32_t> volumeCrc = std::nullopt) const;
  // verifyDataFork(), then expands every partition and compares its stored checksum.
  void verify() const;

private:
  const ChunkEntry &chunkAt(uint64_t sector) const;
  void expand(const ChunkEntry &chunk, uint8_t *out) const;

  std::unique_ptr<BlockDevice> mContainer;
  uint64_t mDataForkOffset = 0;
  uint64_t mDataForkLength = 0;
  std::optional<uint32_t> mDataForkCrc; // none when the image stores none
  std::optional<uint32_t> mMasterCrc;
  uint64_t mSectorCount = 0;
  std::vector<Partition> mPartitions;
  std::vector<const ChunkEntry *> mIndex; // all chunks by sector
  mutable const ChunkEntry *mCached = nullptr;
  mutable std::vector<uint8_t> mCache;
  mutable std::vector<uint8_t> mPacked;
};

// Opens an image file for reading.
std::unique_ptr<ImageReader> openImage(const std::string &path);

} // namespace diskimage::udif
