// libFuzzer target for the LZFSE and LZVN decoders. The first four bytes give the expected
// output size (1 byte to 4 MiB: a chunk is never empty); the rest is the stream. Whatever decodes
// must re-encode to a stream that decodes to the same bytes.
#include "fuzzbounds.h"

#include "diskimage/udif/chunks/lzfse.h"
#include "diskimage/udif/chunks/lzvn.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  uint32_t header = 0;
  std::memcpy(&header, data, 4);
  const bool rawLzvn = header & 1; // else an LZFSE stream of blocks
  const size_t outputSize = 1 + size_t(header >> 1) % (4u << 20);
  const std::span<const uint8_t> stream(data + 4, size - 4);
  std::vector<uint8_t> output(outputSize);
  try {
    if (rawLzvn)
      diskimage::lzvn::decode(stream, output, 0, output.size());
    else
      diskimage::lzfse::decompress(stream, output);
  } catch (const diskimage::Error &) {
    return 0;
  }
  std::vector<uint8_t> again;
  diskimage::lzfse::compress(output, again);
  std::vector<uint8_t> back(output.size());
  diskimage::lzfse::decompress(again, back);
  if (back != output)
    std::abort();
  return 0;
}
