#pragma once

#include <cstdint>
#include <string>

// A running process named so that a later reader can tell whether it still runs: its pid and
// its start time (a pid alone may have been given to another process since).
namespace diskimage::mount {

struct ProcessStamp {
  int pid = 0; // 0: no process
  uint64_t startTime = 0;

  // This process.
  static ProcessStamp current();
  // Whether the process still runs (a zombie does not).
  bool alive() const;
  // "pid:startTime", and back; parse() is false for any other text.
  std::string text() const;
  static bool parse(const std::string &text, ProcessStamp &out);
};

} // namespace diskimage::mount
