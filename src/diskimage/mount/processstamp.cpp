#include "diskimage/mount/processstamp.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace diskimage::mount {

namespace {

// State and start time from /proc/<pid>/stat; false when the process is gone.
bool readStat(int pid, char &state, uint64_t &startTime) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line))
    return false;
  // The command name in parentheses may hold spaces; the fields after it are plain.
  const size_t close = line.rfind(')');
  if (close == std::string::npos)
    return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  fields >> state;
  // Start time is field 22; the state was field 3.
  for (int n = 4; n < 22 && fields >> field; ++n) {
  }
  return bool(fields >> startTime);
}

} // namespace

ProcessStamp ProcessStamp::current() {
  ProcessStamp stamp;
  stamp.pid = int(::getpid());
  char state = 0;
  readStat(stamp.pid, state, stamp.startTime);
  return stamp;
}

bool ProcessStamp::alive() const {
  char state = 0;
  uint64_t start = 0;
  return pid > 0 && readStat(pid, state, start) && start == startTime && state != 'Z' &&
         state != 'X';
}

std::string ProcessStamp::text() const {
  return std::to_string(pid) + ":" + std::to_string(startTime);
}

bool ProcessStamp::parse(const std::string &text, ProcessStamp &out) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
      text.find_first_not_of("0123456789:") != std::string::npos ||
      text.find(':', colon + 1) != std::string::npos || colon > 9)
    return false;
  try {
    out.pid = std::stoi(text.substr(0, colon));
    out.startTime = std::stoull(text.substr(colon + 1));
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

} // namespace diskimage::mount
