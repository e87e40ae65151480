#pragma once

#include "diskimage/dsstore/format.h"

#include <cstdint>
#include <vector>

namespace diskimage::dsstore {

// The buddy allocator of a .DS_Store file: blocks of 2^k bytes, aligned to their size, cut
// from one space of 2^31 bytes. Splitting always hands out the lower half.
class BuddyAllocator {
public:
  BuddyAllocator();

  // Offset of a new block of 2^log2Size bytes.
  std::uint32_t allocate(int log2Size);
  // Free blocks of 2^k bytes, lowest offset first.
  std::vector<std::uint32_t> freeList(int k) const;
  std::uint32_t end() const { return mEnd; }

private:
  std::vector<std::vector<std::uint32_t>> mFree;
  std::uint32_t mEnd = 0;
};

// log2 of the smallest block (at least 32 bytes) holding `size` bytes.
int blockLog2(std::size_t size);

} // namespace diskimage::dsstore
