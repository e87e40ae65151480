#include "diskimage/udif/filecrc.h"

#include "diskimage/udif/format.h"
#include "diskimage/udif/threadpool.h"
#include "diskimage/udif/zerocrc.h"

#include <algorithm>
#include <future>
#include <libdeflate.h>
#include <vector>
#include <zlib.h>

namespace diskimage::udif {

uint32_t fileCrc(const FileDevice &file, uint64_t offset, uint64_t length) {
  constexpr uint64_t kPiece = 16u << 20;
  struct Piece {
    uint64_t offset, length;
    bool hole;
  };
  const uint64_t last = offset + length;
  std::vector<Piece> pieces;
  for (uint64_t at = offset; at < last;) {
    auto [start, end] = file.dataRunFrom(at);
    start = std::min(start, last);
    end = std::min(end, last);
    if (start > at)
      pieces.push_back({at, start - at, true});
    for (uint64_t p = start; p < end; p += kPiece)
      pieces.push_back({p, std::min(kPiece, end - p), false});
    at = std::max(end, start);
    if (start == last)
      break;
  }
  ThreadPool pool(0);
  std::vector<std::future<uint32_t>> crcs;
  for (const Piece &piece : pieces)
    crcs.push_back(pool.submit([&file, piece] {
      if (piece.hole)
        return crc32OfZeros(piece.length);
      thread_local std::vector<uint8_t> buffer(kChunkBytes);
      uint32_t crc = 0;
      for (uint64_t done = 0; done < piece.length; done += buffer.size()) {
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), piece.length - done));
        file.readAt(piece.offset + done, buffer.data(), n);
        crc = libdeflate_crc32(crc, buffer.data(), n);
      }
      return crc;
    }));
  uint32_t crc = 0;
  for (size_t i = 0; i < pieces.size(); ++i)
    crc = uint32_t(crc32_combine(crc, crcs[i].get(), z_off_t(pieces[i].length)));
  return crc;
}

} // namespace diskimage::udif
