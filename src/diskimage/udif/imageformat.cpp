#include "diskimage/udif/imageformat.h"

#include "diskimage/udif/chunks/codec.h"
#include "diskimage/udif/format.h"

namespace diskimage::udif {

const ImageFormat *findImageFormat(const std::string &code) {
  static const ImageFormat formats[] = {
      {"UDRW", "read/write", kChunkRaw, true},
      {"UDRO", "read-only", kChunkRaw, false},
      {"UDZO", "zlib-compressed", kChunkZlib, false},
      {"UDBZ", "bzip2-compressed", kChunkBzip2, false},
      {"ULFO", "LZFSE-compressed", kChunkLzfse, false},
      {"ULMO", "LZMA-compressed", kChunkLzma, false},
  };
  for (const ImageFormat &format : formats)
    if (code == format.code)
      return &format;
  return nullptr;
}

bool canWrite(const ImageFormat &format) {
  return findCodec(format.chunkType) != nullptr;
}

} // namespace diskimage::udif
