#pragma once

#include <cstddef>
#include <functional>

namespace diskimage {

// Runs `job(i)` once for every i below `count`, on `threads` threads (0: one per core), in
// order of i as far as the threads take them. Once a job throws, no further job starts, and
// the exception of the lowest i that threw is rethrown when all have stopped.
void forEachInParallel(size_t count, unsigned threads, const std::function<void(size_t)> &job);

} // namespace diskimage
