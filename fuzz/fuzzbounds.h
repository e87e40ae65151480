#pragma once

#include "diskimage/io/error.h"

#include <cstdint>
#include <cstdlib>

// Shared by the disk-image fuzz targets: a reader may refuse its input only with
// diskimage::Error; anything else that escapes (another exception, a crash) is a finding.
namespace fuzzbounds {

// Bytes a target expands or copies out of one input at most, so a slow input is one that
// does real work, not one that asks for much.
constexpr uint64_t kMaxOutput = 64u << 20;

template <typename Body> int refusedOnlyWithError(Body body) {
  try {
    body();
  } catch (const diskimage::Error &) {
  }
  return 0;
}

} // namespace fuzzbounds
