#include "diskimage/dsstore/buddyallocator.h"

#include "diskimage/io/error.h"
#include <algorithm>

namespace diskimage::dsstore {

BuddyAllocator::BuddyAllocator() : mFree(format::kFreeLists) {
  mFree[31].push_back(0);
}

std::uint32_t BuddyAllocator::allocate(int log2Size) {
  int k = log2Size;
  while (k < format::kFreeLists && mFree[k].empty())
    ++k;
  if (k == format::kFreeLists)
    throw Error(".DS_Store: allocator space exhausted");
  auto lowest = std::min_element(mFree[k].begin(), mFree[k].end());
  const std::uint32_t offset = *lowest;
  mFree[k].erase(lowest);
  while (k > log2Size) {
    --k;
    mFree[k].push_back(offset + (1u << k));
  }
  mEnd = std::max(mEnd, offset + (1u << log2Size));
  return offset;
}

std::vector<std::uint32_t> BuddyAllocator::freeList(int k) const {
  std::vector<std::uint32_t> list = mFree.at(k);
  std::sort(list.begin(), list.end());
  return list;
}

int blockLog2(std::size_t size) {
  int k = 5;
  while ((std::size_t(1) << k) < size)
    ++k;
  return k;
}

} // namespace diskimage::dsstore
