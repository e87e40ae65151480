#include "diskimage/udif/chunks/codec.h"

#include "diskimage/udif/format.h"

namespace diskimage::udif {

extern const ChunkCodec kZeroCodec;
extern const ChunkCodec kIgnoreCodec;
extern const ChunkCodec kRawCodec;
extern const ChunkCodec kZlibCodec;
extern const ChunkCodec kLzfseCodec;

const ChunkCodec *findCodec(uint32_t type) {
  static const ChunkCodec *const table[] = {&kZeroCodec, &kIgnoreCodec, &kRawCodec, &kZlibCodec,
                                            &kLzfseCodec};
  for (const ChunkCodec *codec : table)
    if (codec->type == type)
      return codec;
  return nullptr;
}

} // namespace diskimage::udif
