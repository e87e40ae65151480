#pragma once

#include "diskimage/apfs/format.h"

#include <cstdint>
#include <ctime>

// APFS stores times as nanoseconds since 1970 (GMT); the mounted volume's record keeps HFS
// dates (seconds since 1904).
namespace diskimage::apfs {

inline uint64_t nanosFromUnix(int64_t seconds) {
  return seconds <= 0 ? 0 : uint64_t(seconds) * 1000000000ull;
}
inline int64_t unixFromNanos(uint64_t nanos) {
  return int64_t(nanos / 1000000000ull);
}

inline uint64_t nanosFromHfs(uint32_t hfsDate) {
  return nanosFromUnix(int64_t(hfsDate) - int64_t(kSecondsFrom1904To1970));
}
inline uint32_t hfsFromNanos(uint64_t nanos) {
  const int64_t t = unixFromNanos(nanos) + int64_t(kSecondsFrom1904To1970);
  return uint32_t(t < 0 ? 0 : t > 0xffffffffll ? 0xffffffffu : t);
}

// The local time zone's offset from GMT now, in seconds: a volume's creation date is kept in
// local time, as HFS+ keeps it.
inline int64_t localOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local.tm_gmtoff;
}

} // namespace diskimage::apfs
