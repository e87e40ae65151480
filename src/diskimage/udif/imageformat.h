#pragma once

#include <cstdint>
#include <string>

// The image formats of `hdiutil -format`, by their four-letter codes.
namespace diskimage::udif {

struct ImageFormat {
  const char *code;        // "UDZO", …
  const char *description; // for messages
  uint32_t chunkType;      // codec of the data chunks
  bool flat;               // read/write: the data fork is the volume itself
};

// The format of a code, or nullptr for an unknown one.
const ImageFormat *findImageFormat(const std::string &code);
// Whether this build has the format's codec.
bool canWrite(const ImageFormat &format);

} // namespace diskimage::udif
