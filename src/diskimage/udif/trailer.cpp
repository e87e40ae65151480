#include "diskimage/udif/trailer.h"

#include "diskimage/io/endian.h"
#include "diskimage/io/error.h"
#include "diskimage/udif/base64.h"

#include <sys/random.h>
#include <zlib.h>

namespace diskimage::udif {

namespace {

constexpr size_t kPlstSize = 0x334;

void storeCrc(uint8_t *field, uint32_t crc, const ImageLayout &layout) {
  if (!layout.checksummed)
    return; // type 0: none
  storeBE32(field, checksum::kTypeCrc32);
  storeBE32(field + 4, checksum::kBitsCrc32);
  storeBE32(field + 8, crc);
}

std::vector<uint8_t> mishBlock(const ImageLayout &layout) {
  const size_t count = layout.chunks.size() + 1;
  std::vector<uint8_t> block(mish::kHeaderSize + count * mish::kEntrySize, 0);
  uint8_t *p = block.data();
  storeBE32(p + mish::kMagicAt, mish::kMagic);
  storeBE32(p + mish::kVersionAt, mish::kVersion);
  storeBE64(p + mish::kFirstSectorAt, 0);
  storeBE64(p + mish::kSectorCountAt, layout.sectorCount);
  storeBE64(p + mish::kDataOffsetAt, 0);
  storeBE32(p + mish::kBuffersNeededAt, kChunkSectors + 8);
  storeBE32(p + mish::kPartitionAt, 0);
  storeCrc(p + mish::kChecksumAt, layout.partitionCrc, layout);
  storeBE32(p + mish::kChunkCountAt, uint32_t(count));
  uint8_t *entry = p + mish::kHeaderSize;
  for (const ChunkEntry &chunk : layout.chunks) {
    storeBE32(entry + mish::kTypeAt, chunk.type);
    storeBE64(entry + mish::kSectorAt, chunk.sector);
    storeBE64(entry + mish::kCountAt, chunk.sectorCount);
    storeBE64(entry + mish::kOffsetAt, chunk.offset);
    storeBE64(entry + mish::kLengthAt, chunk.length);
    entry += mish::kEntrySize;
  }
  storeBE32(entry + mish::kTypeAt, kChunkEnd);
  storeBE64(entry + mish::kSectorAt, layout.sectorCount);
  storeBE64(entry + mish::kOffsetAt, layout.dataForkLength);
  return block;
}

std::string plist(const ImageLayout &layout) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                    "<plist version=\"1.0\">\n<dict>\n\t<key>resource-fork</key>\n\t<dict>\n"
                    "\t\t<key>blkx</key>\n\t\t<array>\n\t\t\t<dict>\n"
                    "\t\t\t\t<key>Attributes</key>\n\t\t\t\t<string>0x0050</string>\n"
                    "\t\t\t\t<key>CFName</key>\n\t\t\t\t<string>";
  xml += layout.partitionName;
  xml += "</string>\n\t\t\t\t<key>Data</key>\n\t\t\t\t<data>\n";
  const std::string encoded = base64Encode(mishBlock(layout));
  for (size_t i = 0; i < encoded.size(); i += 52)
    xml += "\t\t\t\t" + encoded.substr(i, 52) + "\n";
  xml += "\t\t\t\t</data>\n\t\t\t\t<key>ID</key>\n\t\t\t\t<string>0</string>\n"
         "\t\t\t\t<key>Name</key>\n\t\t\t\t<string>";
  xml += layout.partitionName;
  xml += "</string>\n\t\t\t</dict>\n\t\t</array>\n";
  // hdiutil also writes a 'plst' resource: one blob of zeros.
  xml += "\t\t<key>plst</key>\n\t\t<array>\n\t\t\t<dict>\n"
         "\t\t\t\t<key>Attributes</key>\n\t\t\t\t<string>0x0050</string>\n"
         "\t\t\t\t<key>Data</key>\n\t\t\t\t<data>\n";
  const std::string zeros = base64Encode(std::vector<uint8_t>(kPlstSize, 0));
  for (size_t i = 0; i < zeros.size(); i += 52)
    xml += "\t\t\t\t" + zeros.substr(i, 52) + "\n";
  xml += "\t\t\t\t</data>\n\t\t\t\t<key>ID</key>\n\t\t\t\t<string>0</string>\n"
         "\t\t\t\t<key>Name</key>\n\t\t\t\t<string></string>\n\t\t\t</dict>\n"
         "\t\t</array>\n\t</dict>\n</dict>\n</plist>\n";
  return xml;
}

} // namespace

std::string partitionNameFor(const BlockDevice &volume) {
  uint8_t magic[4] = {};
  if (volume.size() >= 36)
    volume.readAt(32, magic, sizeof magic);
  return std::string(reinterpret_cast<const char *>(magic), 4) == "NXSB"
             ? "disk image (Apple_APFS : 0)"
             : "disk image (Apple_HFS : 0)";
}

std::array<uint8_t, 16> randomSegmentId() {
  // From the kernel: OpenSSL's generator would first read its configuration, which costs a
  // small image's convert more than its bytes do.
  std::array<uint8_t, 16> id{};
  if (::getrandom(id.data(), id.size(), 0) != ssize_t(id.size()))
    throw Error("no random bytes for the image id");
  id[6] = uint8_t((id[6] & 0x0F) | 0x40); // version 4 UUID
  id[8] = uint8_t((id[8] & 0x3F) | 0x80);
  return id;
}

void writeTrailer(ByteSink &sink, const ImageLayout &layout) {
  const std::string xml = plist(layout);
  const uint64_t xmlOffset = sink.position();
  sink.write(xml.data(), xml.size());

  std::array<uint8_t, koly::kSize> k{};
  uint8_t *p = k.data();
  storeBE32(p + koly::kMagicAt, koly::kMagic);
  storeBE32(p + koly::kVersionAt, koly::kVersion);
  storeBE32(p + koly::kHeaderSizeAt, koly::kSize);
  storeBE32(p + koly::kFlagsAt, koly::kFlagFlattened);
  storeBE64(p + koly::kDataForkOffsetAt, 0);
  storeBE64(p + koly::kDataForkLengthAt, layout.dataForkLength);
  storeBE32(p + koly::kSegmentNumberAt, 1);
  storeBE32(p + koly::kSegmentCountAt, 1);
  std::copy(layout.segmentId.begin(), layout.segmentId.end(), p + koly::kSegmentIdAt);
  storeCrc(p + koly::kDataChecksumAt, layout.dataForkCrc, layout);
  storeBE64(p + koly::kXmlOffsetAt, xmlOffset);
  storeBE64(p + koly::kXmlLengthAt, xml.size());
  // Master checksum: CRC32 over the partitions' CRCs, each as 4 big-endian bytes.
  uint8_t partitionCrc[4];
  storeBE32(partitionCrc, layout.partitionCrc);
  storeCrc(p + koly::kMasterChecksumAt, uint32_t(crc32(0, partitionCrc, 4)), layout);
  storeBE32(p + koly::kImageVariantAt, koly::kVariantBareVolume);
  storeBE64(p + koly::kSectorCountAt, layout.sectorCount);
  sink.write(k.data(), k.size());
}

} // namespace diskimage::udif
