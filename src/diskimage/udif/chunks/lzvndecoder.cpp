// LZVN decoder, checked at every step: a corrupt stream throws, it never reads or writes
// outside its buffers.

#include "diskimage/io/error.h"
#include "diskimage/udif/chunks/lzvn.h"

#include <cstring>

namespace diskimage::lzvn {

namespace {

[[noreturn]] void corrupt(const char *what) {
  throw Error(std::string("LZVN data is corrupt: ") + what);
}

} // namespace

void decode(std::span<const uint8_t> input, std::span<uint8_t> buffer, size_t start,
            size_t length) {
  if (start > buffer.size() || length > buffer.size() - start)
    throw Error("LZVN output does not fit its buffer");
  const uint8_t *in = input.data();
  const size_t inSize = input.size();
  uint8_t *out = buffer.data();
  size_t i = 0;
  size_t pos = start;
  const size_t end = start + length;
  size_t distance = 0;
  auto need = [&](size_t n) {
    if (inSize - i < n)
      corrupt("stream ends early");
  };
  for (;;) {
    need(1);
    const uint8_t op = in[i++];
    size_t literals = 0;
    size_t match = 0;
    if (op >= 0xE0) {
      size_t n = op & 0x0F;
      if (n == 0) {
        need(1);
        n = size_t(in[i++]) + 16;
      }
      (op & 0x10 ? match : literals) = n;
    } else if ((op & 0xF0) == 0x70 || (op & 0xF0) == 0xD0) {
      corrupt("undefined opcode");
    } else if ((op & 0xE0) == 0xA0) {
      need(2);
      literals = (op >> 3) & 3;
      match = size_t((op & 7) << 2 | (in[i] & 3)) + 3;
      distance = size_t(in[i] >> 2) | size_t(in[i + 1]) << 6;
      i += 2;
    } else {
      literals = op >> 6;
      match = size_t((op >> 3) & 7) + 3;
      switch (op & 7) {
      case 6:
        if (literals == 0) {
          if (op == 0x06)
            goto endOfStream;
          if (op == 0x0E || op == 0x16)
            continue;
          corrupt("undefined opcode");
        }
        break; // previous distance
      case 7:
        need(2);
        distance = size_t(in[i]) | size_t(in[i + 1]) << 8;
        i += 2;
        break;
      default:
        need(1);
        distance = size_t(op & 7) << 8 | in[i];
        i += 1;
        break;
      }
    }
    need(literals);
    if (literals > end - pos)
      corrupt("more data than expected");
    if (literals > 0) // an empty output has no buffer to copy into
      std::memcpy(out + pos, in + i, literals);
    i += literals;
    pos += literals;
    if (match > 0) {
      if (distance == 0 || distance > pos)
        corrupt("match before the start of the data");
      if (match > end - pos)
        corrupt("more data than expected");
      const uint8_t *from = out + pos - distance;
      if (distance >= match) {
        std::memcpy(out + pos, from, match);
      } else {
        for (size_t k = 0; k < match; ++k)
          out[pos + k] = from[k];
      }
      pos += match;
    }
  }
endOfStream:
  if (pos != end)
    corrupt("less data than expected");
  need(7);
  for (int k = 0; k < 7; ++k)
    if (in[i++] != 0)
      corrupt("bad end of stream");
  if (i != inSize)
    corrupt("bytes after the end of stream");
}

} // namespace diskimage::lzvn
